#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each for a short while.
# Fails on a crash, a hang (over 5 s for one input) or any sanitizer report.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-25}"
targets=(fuzz_servidores fuzz_registry)

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DTIVORA_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for target in "${targets[@]}"; do
  seeds="$root/tests/fuzz/corpus/${target#fuzz_}"
  # New inputs go to a scratch corpus so the committed seeds stay as they are.
  work="$build/corpus/$target"
  dict="$root/tests/fuzz/${target#fuzz_}.dict"
  extra=()
  [[ -f "$dict" ]] && extra+=(-dict="$dict")
  mkdir -p "$work" "$build/artifacts"
  echo "== $target (${seconds} s)"
  if ! "$build/tests/fuzz/$target" "$work" "$seeds" \
      -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 "${extra[@]}"; then
    echo "!! $target failed; the input that did it is in $build/artifacts" >&2
    status=1
  fi
done
exit $status
