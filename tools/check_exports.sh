#!/bin/sh
# Checks what a gauge module shows the outside world.
#  - Every module (a native shared library .so or a 32-bit Windows module
#    .gau) exports exactly Linkage and ImportTable.
#  - A .gau is a PE32 Intel 386 DLL that imports only from system libraries
#    (KERNEL32.dll, USER32.dll, msvcrt.dll): no compiler runtime DLL, since a
#    simulator user copies nothing but the .gau.
set -eu
module=${1:?usage: check_exports.sh MODULE}
if [ ! -f "$module" ]; then
  echo "$module: not built (the Windows modules come from 'cmake --build --preset windows')" >&2
  exit 1
fi
case "$module" in
  *.gau)
    headers=$(i686-w64-mingw32-objdump -p "$module")
    if ! printf '%s\n' "$headers" | grep -q 'file format pei-i386' ||
       ! printf '%s\n' "$headers" | grep -q '^Magic.*(PE32)' ||
       ! printf '%s\n' "$headers" | awk '/^Characteristics/ {on = 1; next} on && /^\t/ {print; next} on {exit}' | grep -qx '	DLL'; then
      echo "$module: not a PE32 Intel 386 DLL" >&2
      exit 1
    fi
    exports=$(printf '%s\n' "$headers" |
      awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $3; next} on {exit}' |
      sort | tr '\n' ' ')
    imports=$(printf '%s\n' "$headers" | awk '/DLL Name:/ {print $3}' | sort | tr '\n' ' ')
    for dll in $imports; do
      case "$dll" in
        KERNEL32.dll | USER32.dll | msvcrt.dll) ;;
        *)
          echo "$module imports from $dll (allowed: KERNEL32.dll USER32.dll msvcrt.dll)" >&2
          exit 1 ;;
      esac
    done
    case " $imports" in
      *" USER32.dll "*) ;;
      *) echo "$module: no import of USER32.dll, which every module's text needs ($imports)" >&2; exit 1 ;;
    esac ;;
  *)
    exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ') ;;
esac
if [ "$exports" != "ImportTable Linkage " ]; then
  echo "$module exports: $exports(expected: ImportTable Linkage)" >&2
  exit 1
fi
case "$module" in
  *.gau) echo "$module: PE32 i386 DLL exporting exactly Linkage and ImportTable, importing only from $imports" ;;
  *) echo "$module exports exactly Linkage and ImportTable" ;;
esac
