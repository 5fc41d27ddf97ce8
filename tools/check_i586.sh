#!/bin/sh
# Checks that 32-bit Windows code (a .gau, or any object the mingw-w64
# objdump reads) runs on an i586: a Pentium-class processor with an x87 and
# nothing newer. Fails on, and lists, every instruction such a processor lacks:
#  - P6 additions: CMOVcc, FCMOVcc, FCOMI/FCOMIP/FUCOMI/FUCOMIP, the long NOPs
#    (0F 1F), SYSENTER/SYSEXIT, FXSAVE/FXRSTOR;
#  - MMX, 3DNow!, SSE and later: any mm/xmm/ymm/zmm register, EMMS, FEMMS,
#    LDMXCSR/STMXCSR, PREFETCH*, MOVNTI, the fences, CLFLUSH, FISTTP (SSE3),
#    POPCNT/LZCNT/TZCNT/MOVBE/CRC32 and the BMI instructions, ENDBR32.
# Usage: check_i586.sh FILE...
set -eu
[ $# -gt 0 ] || { echo "usage: check_i586.sh FILE..." >&2; exit 2; }
status=0
for file in "$@"; do
  if [ ! -f "$file" ]; then
    echo "$file: not built (the Windows modules come from 'cmake --build --preset windows')" >&2
    status=1
    continue
  fi
  listing=$(i686-w64-mingw32-objdump -d --no-show-raw-insn "$file")
  report=$(printf '%s\n' "$listing" | awk -F'\t' '
    NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ {
      total++
      split($2, words, " ")
      op = words[1]
      if (op ~ /^(rep|repz|repnz|repe|repne|lock|data16|addr16|cs|ds|es|ss|fs|gs)$/ && words[2] != "") op = words[2]
      bad = op ~ /^(cmov|fcmov|fcomi|fucomi|nop[wl]|sysenter|sysexit|fxsave|fxrstor|emms|femms|ldmxcsr|stmxcsr|prefetch|movnti|[lsm]fence|clflush|fisttp|popcnt|lzcnt|tzcnt|movbe|crc32|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|endbr)/ ||
            $2 ~ /%(x|y|z)?mm[0-9]/
      if (bad) {
        sub(/^ */, "", $1)
        print "  " $1 " " $2
        n++
      }
    }
    END { print "# " total + 0 " " n + 0 }')
  total=$(printf '%s\n' "$report" | awk '/^# / {print $2}')
  bad=$(printf '%s\n' "$report" | awk '/^# / {print $3}')
  if [ "$total" -eq 0 ]; then
    echo "$file: no instructions found" >&2
    status=1
  elif [ "$bad" -ne 0 ]; then
    echo "$file: $bad of $total instructions need more than an i586:" >&2
    printf '%s\n' "$report" | grep -v '^# ' >&2
    status=1
  else
    echo "$file: all $total instructions run on an i586"
  fi
done
exit $status
