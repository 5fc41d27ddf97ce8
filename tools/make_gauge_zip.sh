#!/usr/bin/env bash
# The gauge package, zipped from a Windows build: what that build's install
# rules lay out (cmake/packaging.cmake) and SHA256SUMS of it, as
# OUT_DIR/turboprop-gauges-VERSION.zip. The same sources give the same zip,
# byte for byte: entries sorted by name, every file dated 2000-01-01 00:00
# UTC and readable by all (0644), no directory entries, no extra fields (no
# owner, no access or change times).
# Usage: tools/make_gauge_zip.sh WINDOWS_BUILD_DIR OUT_DIR
set -euo pipefail
if (($# != 2)); then
  echo "usage: tools/make_gauge_zip.sh WINDOWS_BUILD_DIR OUT_DIR" >&2
  exit 2
fi
build=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)
header="$build/generated/panel_version.h"
version=$(sed -n 's/^#define PANEL_VERSION "\(.*\)"$/\1/p' "$header" 2>/dev/null || true)
if [[ -z $version ]]; then
  echo "make_gauge_zip: $header: expected the version (configure the windows preset first), found none" >&2
  exit 1
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/package" >/dev/null
cd "$stage/package"
mapfile -t files < <(find . -type f | sed 's|^\./||' | LC_ALL=C sort)
sha256sum -- "${files[@]}" >SHA256SUMS
mapfile -t files < <(find . -type f | sed 's|^\./||' | LC_ALL=C sort)
chmod 0644 -- "${files[@]}"
TZ=UTC touch -d '2000-01-01 00:00:00' -- "${files[@]}"
zip_file="$out/turboprop-gauges-$version.zip"
rm -f "$zip_file.tmp"
TZ=UTC zip -q -X -D -9 "$zip_file.tmp" -- "${files[@]}"
mv -f "$zip_file.tmp" "$zip_file"
echo "$zip_file"
