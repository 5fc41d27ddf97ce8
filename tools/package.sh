#!/usr/bin/env bash
# The releases, into dist/:
#   dist/turboprop-gauges-VERSION.zip  the gauge package a simulator user
#                                      installs (tools/make_gauge_zip.sh);
#   dist/panelhost_VERSION_amd64.deb   the host, its live server, the native
#                                      modules, the default panel, scenarios
#                                      and docs (cpack -G DEB, cmake/packaging.cmake).
# Builds the windows and default presets first (each is up to date after CI's
# tests, so then only the packing runs; the default preset is the Release
# build with debugging information, which the package leaves out: CPack
# strips what it installs). VERSION is project(VERSION)'s.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
echo "== Building the Windows modules (preset windows)"
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "== Building the host (preset default)"
cmake --preset default >/dev/null
cmake --build --preset default
mkdir -p dist
echo "== The gauge package"
bash tools/make_gauge_zip.sh build/windows dist
echo "== The host's Debian package"
rm -rf build/default/dist
(cd build/default && cpack -G DEB >/dev/null)
for deb in build/default/dist/*.deb; do
  cp -f "$deb" dist/
  echo "dist/$(basename "$deb")"
done
