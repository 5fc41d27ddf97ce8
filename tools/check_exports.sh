#!/bin/sh
# Checks that a gauge module exports exactly Linkage and ImportTable: a native
# shared library (.so) or a 32-bit Windows module (.gau).
set -eu
module=${1:?usage: check_exports.sh MODULE}
if [ ! -f "$module" ]; then
  echo "$module: not built (the Windows modules come from 'cmake --build --preset windows')" >&2
  exit 1
fi
case "$module" in
  *.gau)
    exports=$(i686-w64-mingw32-objdump -p "$module" |
      awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $3; next} on {exit}' |
      sort | tr '\n' ' ') ;;
  *)
    exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ') ;;
esac
if [ "$exports" != "ImportTable Linkage " ]; then
  echo "$module exports: $exports(expected: ImportTable Linkage)" >&2
  exit 1
fi
echo "$module exports exactly Linkage and ImportTable"
