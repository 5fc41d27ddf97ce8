#!/bin/sh
# Runs a test command that reads the 32-bit Windows modules, or skips it
# (exit 77, the tests' SKIP_RETURN_CODE) with one line saying how to build
# them when one of the files is missing.
# Usage: needs_windows_modules.sh BUILD_COMMAND FILE... -- COMMAND [ARGUMENT...]
set -eu
build=$1
shift
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
  if [ ! -f "$1" ]; then
    echo "SKIPPED: $1 not built: run \`$build\`"
    exit 77
  fi
  shift
done
[ "$#" -gt 1 ] || { echo "usage: needs_windows_modules.sh BUILD_COMMAND FILE... -- COMMAND [ARGUMENT...]" >&2; exit 2; }
shift
exec "$@"
