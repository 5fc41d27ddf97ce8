#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing,
# without the packages they only recommend (desktop services, printing,
# image tools: about 200 packages nothing here uses, a good part of a fresh
# machine's install time),
# and the browser tests' npm package (playwright-core, pinned by
# tests/browser/package-lock.json) with npm ci.
# Usage: tools/install-deps.sh [extra-package ...]
set -euo pipefail
packages=(cmake ninja-build g++ lld clang-format g++-mingw-w64-i686 binutils-mingw-w64-i686 libgtest-dev binutils pkg-config libcairo2-dev fonts-dejavu-core fonts-dseg gnuplot-nox
  libbenchmark-dev valgrind libcpp-httplib-dev libpng-dev zlib1g-dev nlohmann-json3-dev chromium libunicorn-dev
  zip unzip dpkg-dev bash-completion groff-base "$@")
missing=()
# Node and npm for the browser tests: Debian's, unless a node is there already.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

browser_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
if [[ ! -d "$browser_tests/node_modules/playwright-core" ||
      "$browser_tests/package-lock.json" -nt "$browser_tests/node_modules/.package-lock.json" ]]; then
  echo "installing the browser tests' npm packages (npm ci)"
  (cd "$browser_tests" && npm ci --no-audit --no-fund)
fi
