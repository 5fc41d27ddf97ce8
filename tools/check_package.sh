#!/usr/bin/env bash
# The host's Debian package, installed as a user installs it: apt-get install
# of dist/panelhost_VERSION_amd64.deb (built by tools/package.sh), then from a
# scratch folder, with only the installed files: --version, inspect, render of
# the default panel, the demonstration flight, and serve's default panel
# answering on a free loopback port, each finding the installed panel and
# modules by itself; the man page and the bash completion in their places;
# then apt-get remove, which must leave no panelhost behind. As root (CI is).
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^#define PANEL_VERSION "\(.*\)"$/\1/p' build/default/generated/panel_version.h)
deb="$PWD/dist/panelhost_${version}_amd64.deb"
[[ -f $deb ]] || { echo "check_package: $deb: expected the package (run tools/package.sh), found none" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d)
server=""
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  apt-get remove -y -q panelhost >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
echo "== apt-get install $deb"
apt-get install -y -q "$deb" >/dev/null
cd "$work"
# Nothing of the build tree: a plain environment, the installed paths only.
run() { env -i PATH=/usr/bin:/bin HOME="$work" "$@"; }
prefix=/usr
panels=$prefix/share/panelhost/panels
if readelf -d $prefix/bin/panelhost $prefix/lib/panelhost/panelhost_serve.so | grep -qiE 'rpath|runpath'; then
  echo "check_package: the installed programs carry a library search path" >&2
  exit 1
fi
[[ $(run panelhost --version) == "panelhost $version" ]] || { echo "check_package: panelhost --version says $(run panelhost --version)" >&2; exit 1; }
echo "== panelhost inspect, render, fly from $prefix"
run panelhost inspect $prefix/lib/panelhost/engine_panel/engine_panel.so | sed -n 1,3p  # sed reads it all: no broken pipe under pipefail
run panelhost render --out "$work/panel.png" --updates 10
run panelhost fly $prefix/share/panelhost/scenarios/demo_flight.scenario --out "$work/flight" --no-report \
  2>/dev/null | tail -3
[[ -s $work/flight/flight.csv && -s $work/flight/events.csv ]] || { echo "check_package: the flight wrote no flight.csv or events.csv" >&2; exit 1; }
echo "== the man page and the bash completion"
for file in $prefix/share/man/man1/panelhost.1 $prefix/share/bash-completion/completions/panelhost; do
  [[ -s $file ]] || { echo "check_package: $file: expected it installed, found nothing" >&2; exit 1; }
done
run panelhost help fly | sed -n 1p
echo "== panelhost serve: the installed live server and default panel"
# Started as the program itself (not through the run function, whose
# background subshell would be the process $! names, leaving the server
# running when it is stopped).
env -i PATH=/usr/bin:/bin HOME="$work" panelhost serve --port 0 >"$work/serve.out" 2>"$work/serve.err" &
server=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/serve.out")
  [[ -n $port ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[[ -n $port ]] || { echo "check_package: serve did not start: $(cat "$work/serve.err")" >&2; exit 1; }
grep -q "$panels/turboprop/panel.cfg" "$work/serve.out" || { echo "check_package: serve is not on the installed panel: $(cat "$work/serve.out")" >&2; exit 1; }
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /api/state?events=0 HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$port" >&3
answer=$(cat <&3)
exec 3<&-
[[ $answer == "HTTP/1.1 200"* && $answer == *'"aircraft"'* ]] || { echo "check_package: serve answered: ${answer:0:200}" >&2; exit 1; }
kill "$server"
wait "$server" 2>/dev/null || true
server=""
cat "$work/serve.out"
echo "== apt-get remove panelhost"
apt-get remove -y -q panelhost >/dev/null
if [[ -e $prefix/bin/panelhost || -e $prefix/lib/panelhost || -e $prefix/share/panelhost ]]; then
  echo "check_package: apt-get remove left panelhost's files behind" >&2
  exit 1
fi
echo "== the package installs, flies, serves and removes cleanly"
