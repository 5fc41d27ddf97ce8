#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: tools/install-deps.sh [extra-package ...]
set -euo pipefail
packages=(cmake ninja-build g++ clang-format g++-mingw-w64-i686 binutils-mingw-w64-i686 libgtest-dev binutils pkg-config libcairo2-dev fonts-dejavu-core fonts-dseg gnuplot-nox libbenchmark-dev valgrind libunicorn-dev "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi
