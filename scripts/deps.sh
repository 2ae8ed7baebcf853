#!/usr/bin/env bash
# Installs the Debian packages the suite needs, only those that are missing.
# `scripts/deps.sh bench` adds what the benchmarks compare against (OpenCV).
set -euo pipefail
packages=(g++ cmake ninja-build ccache libgtest-dev libgmock-dev libbenchmark-dev libtiff-dev libpng-dev libgif-dev clang libclang-rt-dev clang-format
  libwxgtk3.2-dev libx11-dev xvfb xauth)
if [ "${1:-}" = "bench" ]; then
  packages+=(libopencv-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Run this as root, or install sudo, to install: ${missing[*]}" >&2
      exit 1
    fi
    SUDO="sudo"
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
