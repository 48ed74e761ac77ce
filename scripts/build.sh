#!/usr/bin/env bash
# Configures and builds with CMake and Ninja.
#   scripts/build.sh              -> build/       (RelWithDebInfo)
#   scripts/build.sh --sanitize   -> build-asan/  (AddressSanitizer + UBSan)
#   --app-only builds the program alone, without tests and benchmarks.
# TIVORA_BUILD_DIR overrides the folder; extra arguments after -- go to cmake.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=OFF
targets=()
cmake_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --app-only) targets=(--target articulosqor) ;;
    --) shift; cmake_args+=("$@"); break ;;
    *) echo "usage: $0 [--sanitize] [--app-only] [-- cmake options]" >&2; exit 2 ;;
  esac
  shift
done

if [ "$sanitize" = ON ]; then
  dir="${TIVORA_BUILD_DIR:-$root/build-asan}"
else
  dir="${TIVORA_BUILD_DIR:-$root/build}"
fi

cmake -S "$root" -B "$dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIVORA_SANITIZE="$sanitize" \
  "${cmake_args[@]}"
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
