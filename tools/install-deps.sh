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

# The x86 emulator. Debian 12 ships Unicorn 2.0.1, where every store the
# emulated modules make takes a slow path (it allocates and frees on each):
# the shipped .gau files run 2-3 times slower than under the 2.1 release of
# Debian 13, whose package needs nothing but the C library (>= 2.34). On
# Debian 12 that package comes from Debian 13, pinned so that nothing else
# does: every other Debian 13 package stays below any installed or Debian 12
# one (priority -1: never installed). PANELHOST_SYSTEM_UNICORN=1 keeps the
# system's own release (the host runs with either).
unicorn_version=$(dpkg-query -W -f='${Version}' libunicorn-dev 2>/dev/null || true)
if [[ -z ${PANELHOST_SYSTEM_UNICORN:-} ]] && grep -qx 'VERSION_CODENAME=bookworm' /etc/os-release 2>/dev/null &&
  ! dpkg --compare-versions "${unicorn_version:-0}" ge 2.1; then
  cat >/etc/apt/sources.list.d/panelhost-unicorn.sources <<'SOURCES'
# Added by panelhost's tools/install-deps.sh, for the x86 emulator's library
# only (see /etc/apt/preferences.d/panelhost-unicorn).
Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  cat >/etc/apt/preferences.d/panelhost-unicorn <<'PINS'
# Added by panelhost's tools/install-deps.sh: from Debian 13, the x86
# emulator's library and nothing else.
Package: libunicorn2t64 libunicorn-dev
Pin: release n=trixie
Pin-Priority: 990

Package: *
Pin: release n=trixie
Pin-Priority: -1
PINS
  [[ " ${missing[*]} " == *" libunicorn-dev "* ]] || missing+=(libunicorn-dev)
fi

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
