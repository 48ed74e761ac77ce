#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test, fuzz and demo the project.
# Does nothing when they are all present already, so CI on a prepared machine is quick.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev googletest
  # Firebird: client and headers, embedded engine, server and isql-fb
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
  # real windows for end-to-end tests and the demo's screenshot
  xvfb openbox xdotool x11-apps x11-utils imagemagick fonts-dejavu-core
  # the speed buttons' narrow font: Liberation Sans Narrow has the metrics of Arial Narrow
  fonts-liberation
  # fuzzing
  clang libclang-rt-14-dev
  # scripts: ss, od/base64, ps
  iproute2 coreutils procps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install.sh: all packages present"
  exit 0
fi

echo "install.sh: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "install.sh: must run as root to install packages" >&2
  exit 1
fi

# firebird3.0-server's postinst would start the packaged service; our scripts
# start their own server on loopback instead, so keep invoke-rc.d from starting
# anything while we install (most container images already have this file).
policy=/usr/sbin/policy-rc.d
made_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy"
  chmod 755 "$policy"
  made_policy=1
fi
cleanup() { if [ "$made_policy" = 1 ]; then rm -f "$policy"; fi; }
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${missing[@]}"
