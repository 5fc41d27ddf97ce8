#!/usr/bin/env bash
# Writes the man page (docs/panelhost.1) and the bash completion
# (tools/completion/panelhost.bash) again from the commands' option tables,
# as the built panelhost makes them (`panelhost --man`,
# `panelhost --bash-completion`); the test cli.docs_current fails until they
# are. Usage: tools/update_cli_docs.sh [PANELHOST] (default build/default/host/panelhost)
set -euo pipefail
cd "$(dirname "$0")/.."
panelhost=${1:-build/default/host/panelhost}
"$panelhost" --man >docs/panelhost.1
"$panelhost" --bash-completion >tools/completion/panelhost.bash
echo "wrote docs/panelhost.1 and tools/completion/panelhost.bash"
