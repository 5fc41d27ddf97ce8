#!/bin/sh
# Checks that a native gauge module exports exactly Linkage and ImportTable.
set -eu
module=${1:?usage: check_exports.sh MODULE}
exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exports" != "ImportTable Linkage " ]; then
  echo "$module exports: $exports(expected: ImportTable Linkage)" >&2
  exit 1
fi
echo "$module exports exactly Linkage and ImportTable"
