#!/bin/sh
# The last step of linking a .gau (run by the build after the link).
#  - A module links without the compiler's C run-time start-up, so nothing
#    would run a static constructor or destructor: both lists must be empty
#    (every module variable is constant-initialised).
#  - Then the symbol table and debug sections are stripped: the shipped file
#    carries code, data, imports, exports, relocations and resources only.
set -eu
gau=${1:?usage: strip_gau.sh MODULE.gau}
objdump=i686-w64-mingw32-objdump
lists=$(i686-w64-mingw32-nm "$gau" | awk '$3 == "___CTOR_LIST__" {print $1}')
if [ -z "$lists" ]; then
  echo "$gau: no constructor list among its symbols (already stripped?)" >&2
  exit 1
fi
end=$(printf '%x' $((0x$lists + 16)))
words=$($objdump -s --start-address=0x"$lists" --stop-address=0x"$end" "$gau" | awk '/^ [0-9a-f]+ / {print $2, $3, $4, $5}')
if [ "$words" != "ffffffff 00000000 ffffffff 00000000" ]; then
  echo "$gau: has static constructors or destructors (lists: $words), which nothing runs in a module" >&2
  exit 1
fi
# A fixed time stamp in the header (the strip writes its own time otherwise):
# the same sources give the same file, byte for byte.
SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip --strip-all "$gau"
