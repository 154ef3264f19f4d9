#!/usr/bin/env bash
# The daemon's command line: --help, --version and any argument it does not take leave a
# configured folder exactly as it was (no log removed, no PID file, no daemon); --check names each
# problem of the settings and language files with its file and line and exits 0 or 78.
# Usage: daemon_command_line.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin

# A folder set up to run, whose old logs a start would remove; its port is one nobody listens on.
folder=$tmp/folder
world_run_dir "$folder" 1
echo old >"$folder/debug.log"
echo old >"$folder/console.log"
snapshot() { (cd "$folder" && ls -lA --time-style=full-iso && md5sum ./*); }
before=$(snapshot)

# arguments | status | the stream that must hold the text | text
cases="--help|0|out|usage: tolvane
-h|0|out|usage: tolvane
--version|0|out|tolvane (Tolvane Terrain Manager) 2.0.9
-V|0|out|tolvane (Tolvane Terrain Manager) 2.0.9
--verbose|64|err|usage: tolvane
start|64|err|unexpected argument 'start'
--check a b|64|err|unexpected argument 'a'
--check|0|out|tolvane.xml: 0 errors, 0 warnings: the bot would run"
while IFS='|' read -r args expected stream text; do
  status=0
  # shellcheck disable=SC2086
  (cd "$folder" && timeout "$(world_time 10)" "$daemon" $args) >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq "$expected" ] || fail "tolvane $args: status $status, expected $expected: $(cat "$tmp/out" "$tmp/err")"
  grep -qF -- "$text" "$tmp/$stream" || fail "tolvane $args: no '$text' on std$stream: $(cat "$tmp/out" "$tmp/err")"
  [ "$(snapshot)" = "$before" ] || fail "tolvane $args changed the folder: $(snapshot)"
done <<<"$cases"

# The sample's line of a key, for the expected texts.
line_of() { grep -n "name=\"$1\"" "$source_dir/data/tolvane.xml" | head -n 1 | cut -d: -f1; }
# name | sed edit of tolvane.xml (none: remove english.xml) | status | text (%d: the edited line)
cases="misspelt key|s/name=\"MaxCommands\"/name=\"MaxComands\"/|0|Settings file tolvane.xml line $(line_of MaxCommands): unknown key MaxComands in section World is ignored; the nearest known key is MaxCommands
wrong type|s/type=\"integer\" name=\"MaxCommands\"/type=\"string\" name=\"MaxCommands\"/|78|Settings file tolvane.xml line $(line_of MaxCommands): MaxCommands in section World is of type string; it must be integer
negative limit|s/\(name=\"MaxCommands\">\)[0-9]*/\1-3/|78|Settings file tolvane.xml line $(line_of MaxCommands): MaxCommands in section World is -3; the bot needs at least 1
inverted texture range|s/\(name=\"TerrainMin\">\)[0-9]*/\1600/|78|Settings file tolvane.xml line $(line_of TerrainMax): the texture range is inverted: TerrainMin is above TerrainMax (600 and 500)
warning at the time-out|s/\(name=\"WarnTime\">\)[0-9]*/\150/|78|Settings file tolvane.xml line $(line_of DisableTime): WarnTime must be less than DisableTime, or no warning is ever sent (50 and 50)
malformed XML|s#\(name=\"MaxQueries\">[0-9]*\)</param>#\1</parm>#|78|Settings file tolvane.xml line $(line_of MaxQueries): an element is closed by a wrong end tag
empty login|s/\(name=\"UniHost\">\)[^<]*/\1/|78|Settings file tolvane.xml line $(grep -n "name=\"Login\"" "$source_dir/data/tolvane.xml" | cut -d: -f1): the login is empty: section Login gives no UniHost
missing language file||78|Language file english.xml: the file is missing in $tmp/missing-language-file"
while IFS='|' read -r name edit expected text; do
  run=$tmp/${name// /-}
  world_run_dir "$run" 5670
  if [ -n "$edit" ]; then sed -i "$edit" "$run/tolvane.xml"; else rm "$run/english.xml"; fi
  status=0
  # From another folder: the check enters the one it is given.
  (cd "$tmp" && "$daemon" --check "$run") >"$tmp/out" 2>&1 || status=$?
  [ "$status" -eq "$expected" ] || fail "$name: status $status, expected $expected: $(cat "$tmp/out")"
  grep -qxF -- "$text" "$tmp/out" || fail "$name: printed '$(cat "$tmp/out")', expected '$text'"
  ! grep -qF tolvane-demo "$tmp/out" || fail "$name: the privilege password was printed"
  [ -z "$(ls "$run" | grep -vx 'tolvane.xml\|english.xml')" ] || fail "$name: the check wrote in the folder"
done <<<"$cases"
echo "daemon_command_line: ok"
