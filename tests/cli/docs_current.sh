#!/usr/bin/env bash
# The man page and the bash completion in the tree are what panelhost makes
# from its option tables now (so each names every option a parser takes, and
# nothing else), and the man page formats without a warning.
# Usage: docs_current.sh PANELHOST SOURCE_DIR
set -euo pipefail
panelhost=$1
source_dir=$2
status=0
while read -r flag file; do
  if ! diff -u "$source_dir/$file" <("$panelhost" "$flag") >&2; then
    echo "$file: expected what 'panelhost $flag' makes, found the diff above (run tools/update_cli_docs.sh)" >&2
    status=1
  fi
done <<'LIST'
--man docs/panelhost.1
--bash-completion tools/completion/panelhost.bash
LIST
warnings=$(groff -man -ww -z "$source_dir/docs/panelhost.1" 2>&1)
if [[ -n $warnings ]]; then
  echo "docs/panelhost.1: expected no groff warnings, found: $warnings" >&2
  status=1
fi
exit $status
