#!/bin/sh
# The instruction check against objects built for several processors: it must
# accept the i586 build and reject, naming the instructions, the newer ones.
# Usage: check_i586_test.sh CHECK_SCRIPT SOURCE WORK_DIR
set -eu
check=$1 source=$2 work=$3
mkdir -p "$work"
failures=0
# flags | expected result | what the rejection must name
while IFS='|' read -r flags expected names; do
  object="$work/$(printf '%s' "$flags" | tr -c 'a-z0-9' '_').o"
  # shellcheck disable=SC2086  # the flags are words
  i686-w64-mingw32-g++ -std=c++20 -O2 $flags -c "$source" -o "$object"
  if output=$(sh "$check" "$object" 2>&1); then result=pass; else result=fail; fi
  if [ "$result" != "$expected" ]; then
    echo "FAILED: $flags: expected $expected, got $result:"
    printf '%s\n' "$output"
    failures=$((failures + 1))
    continue
  fi
  missing=
  for name in $names; do
    printf '%s\n' "$output" | grep -q "$name" || missing="$missing $name"
  done
  if [ -n "$missing" ]; then
    echo "FAILED: $flags: the rejection does not name$missing:"
    printf '%s\n' "$output"
    failures=$((failures + 1))
    continue
  fi
  echo "ok: $flags: $result $names"
done <<'CASES'
-march=i586 -mfpmath=387|pass|
-march=pentium-mmx -mfpmath=387|pass|
-march=pentiumpro -mfpmath=387|fail|cmovg fcomi
-march=pentium4 -mfpmath=sse|fail|xmm
CASES
[ "$failures" -eq 0 ]
