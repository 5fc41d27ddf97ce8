#!/bin/sh
# Checks that a Windows gauge module carries exactly the bitmaps its resource
# script lists: every BITMAP resource by number, each as large as the DIB of
# the BMP file the script names (the file less its 14-byte file header).
# Usage: check_gau_bitmaps.sh MODULE.gau SCRIPT.rc (BMP paths relative to the script)
set -eu
gau=${1:?usage: check_gau_bitmaps.sh MODULE.gau SCRIPT.rc}
script=${2:?usage: check_gau_bitmaps.sh MODULE.gau SCRIPT.rc}
for f in "$gau" "$script"; do
  [ -f "$f" ] || { echo "$f: not built" >&2; exit 1; }
done
dir=$(dirname "$script")
# Resources of type 2 (bitmap) as "ID SIZE", decimal.
carried=$(i686-w64-mingw32-objdump -p "$gau" | awk '
  /^[0-9a-f]+   Entry: ID: / { type = $4; next }
  /^[0-9a-f]+     Entry: ID: / { id = $4; next }
  /^[0-9a-f]+        Leaf: / && type == "0x000002," { sub(",", "", id); sub(",", "", $6); print id, $6 }' |
  while read -r id size; do echo "$((id)) $((size))"; done | sort -n)
listed=$(sed -e 's://.*$::' "$script" | awk '$2 == "BITMAP" { gsub("\"", "", $3); print $1, $3 }' |
  while read -r id file; do
    size=$(wc -c < "$dir/$file")
    echo "$((id)) $((size - 14))"
  done | sort -n)
if [ "$carried" != "$listed" ]; then
  echo "$gau: bitmap resources differ from $script (id size):" >&2
  work=$(mktemp -d)
  printf '%s\n' "$listed" > "$work/listed"
  printf '%s\n' "$carried" > "$work/carried"
  diff "$work/listed" "$work/carried" >&2 || true
  rm -rf "$work"
  exit 1
fi
echo "$gau carries the $(printf '%s\n' "$listed" | wc -l) bitmaps of $script"
