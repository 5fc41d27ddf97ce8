#!/usr/bin/env bash
# The gauge package as a user receives it: tools/make_gauge_zip.sh run twice
# on the windows build gives the same bytes, and the zip holds exactly what a
# user copies, with right checksums, CRLF texts naming both modules and the
# default panel's gauge lines, and modules that carry the project's version.
# Usage: gauge_zip_test.sh SOURCE_DIR WINDOWS_BUILD_DIR PANELHOST VERSION WORK_DIR
set -euo pipefail
source_dir=$1 build=$2 panelhost=$3 version=$4 work=$5
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work/first" "$work/second" "$work/open"
zip_file=$(bash "$source_dir/tools/make_gauge_zip.sh" "$build" "$work/first")
bash "$source_dir/tools/make_gauge_zip.sh" "$build" "$work/second" >/dev/null
[[ $(basename "$zip_file") == "turboprop-gauges-$version.zip" ]] || fail "the zip is named $(basename "$zip_file")"
cmp -s "$zip_file" "$work/second/$(basename "$zip_file")" || fail "two runs on the same build gave different zips"

# Exactly what a user copies, sorted; the night picture once it exists.
expected="INSTALL.txt
LICENSE.txt
SHA256SUMS
gauges/autopilot_panel.gau
gauges/engine_panel.gau
panel_cfg_excerpt.txt
pictures/panel_day.png"
[[ -f $source_dir/docs/panel_night.png ]] && expected+=$'\npictures/panel_night.png'
expected=$(LC_ALL=C sort <<<"$expected"$'\n'"$(cd "$source_dir/docs" && find handbook -type f)")
entries=$(unzip -Z1 "$zip_file")
[[ $entries == "$expected" ]] || fail "the zip holds"$'\n'"$entries"$'\n'"expected"$'\n'"$expected"
# Fixed permissions and time on every entry.
while read -r mode _ _ _ _ _ date time name; do
  [[ $mode == -rw-r--r-- && $date == 00-Jan-01 && $time == 00:00 ]] || fail "$name is $mode $date $time"
done < <(unzip -Z -s "$zip_file" | sed -n '/^-/p;/^d/p;/^l/p')

cd "$work/open"
unzip -q "$zip_file"
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match the files"
listed=$(awk '{print $2}' SHA256SUMS)
[[ $listed == "$(grep -vx SHA256SUMS <<<"$expected")" ]] || fail "SHA256SUMS lists"$'\n'"$listed"
for module in engine_panel autopilot_panel; do
  cmp -s "gauges/$module.gau" "$build/$module/$module.gau" || fail "gauges/$module.gau is not the build's"
done

# Texts for Windows: every line ends with CR LF.
for text in INSTALL.txt panel_cfg_excerpt.txt LICENSE.txt; do
  lines=$(tr -cd '\n' <"$text" | wc -c)
  crlf=$(grep -c $'\r$' "$text" || true)
  ((lines > 0 && lines == crlf)) || fail "$text: $crlf of $lines lines end with CR LF"
done
for name in engine_panel.gau autopilot_panel.gau "Turboprop Gauges $version"; do
  grep -qF "$name" INSTALL.txt || fail "INSTALL.txt does not mention $name"
done
# The default panel's gauge lines, in both texts and alone in the excerpt.
panel_lines=$(grep -E '^gauge[0-9]+=' "$source_dir/panels/turboprop/panel.cfg")
[[ $(grep -cE '^gauge[0-9]+=' <<<"$panel_lines") == 14 ]] || fail "the default panel has no fourteen gauge lines"
[[ $(tr -d '\r' <panel_cfg_excerpt.txt | grep -E '^gauge[0-9]+=') == "$panel_lines" ]] ||
  fail "panel_cfg_excerpt.txt's gauge lines are not the default panel's"
[[ $(tr -d '\r' <INSTALL.txt | grep -E '^gauge[0-9]+=') == "$panel_lines" ]] ||
  fail "INSTALL.txt's gauge lines are not the default panel's"

# The version resource, read back by the host's .gau reader.
for module in engine_panel autopilot_panel; do
  # sed reads all of it: head would close the pipe early, and the writer's
  # broken pipe would end this script through pipefail.
  head=$("$panelhost" inspect "gauges/$module.gau" | sed -n 1,2p)
  [[ $head == "product  Turboprop Gauges $version"$'\n'"file     $module.gau $version.0: Turboprop Gauges "* ]] ||
    fail "inspect gauges/$module.gau begins"$'\n'"$head"
done

# A build that was never configured is refused with one line.
if message=$(bash "$source_dir/tools/make_gauge_zip.sh" "$work/no-build" "$work/none" 2>&1); then
  fail "a missing build gave a zip"
fi
[[ $(wc -l <<<"$message") == 1 && $message == *"expected the version"* ]] || fail "a missing build says: $message"

((failures == 0)) || exit 1
echo "the gauge package $(basename "$zip_file") holds what it should"
