#!/usr/bin/env bash
# Start-up steps that fail: each prints "<step> failed: reason N (<its words>)", exits with N as
# its status and never detaches (its PID file is removed). The privilege password appears in no
# output and no log, even with every debug category on. A missing settings or language file stops
# the start before it connects, named with the folder it was looked for in (and, for the language
# file, logged as an Error). A settings file, or a file it imports, that cannot be read stops the
# start too: one line on standard error naming the file, the line and what is wrong, and status 78.
# Usage: daemon_startup_fail.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
daemon=$build/tolvane
server=$build/worldsim/server/tolvane-worldsim
source "$source_dir/tests/e2e/lib/world.bash"
world_require "$daemon" "$server"
world_begin
# A start-up that wrongly succeeds leaves a detached daemon behind: end any that a run directory's
# PID file names before the folder goes.
cleanup() {
  local pidfile pid
  for pidfile in "$tmp"/*/tolvane2.pid; do
    pid=$(grep -x '[0-9]*' "$pidfile" 2>/dev/null) || continue
    world_runs "$pid" "$daemon" && kill -KILL "$pid"
  done
  world_cleanup
}
trap cleanup EXIT

# A port nobody listens on: one the server had and gave back.
world_server_start "$tmp/gone.log" --universe "$source_dir/data/demo-universe.json" --port 0
closed_port=$port
world_server_stop

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0

# name | port | world | password | expected step | expected reason | its words
cases="no-server|$closed_port|demo|tolvane-demo|vw_create|3|the universe or world server cannot be reached
wrong-password|$port|demo|Zq7-not-the-password|vw_login|9|the privilege password is wrong
no-world|$port|nowhere|tolvane-demo|vw_enter|10|no world of that name"

while IFS='|' read -r name case_port world password step reason words; do
  run=$tmp/$name
  world_run_dir "$run" "$case_port" World="$world" PrivilegePassword="$password"
  world_debug_on "$run/tolvane.xml" All
  status=0
  (cd "$run" && timeout "$(world_time 30)" "${world_run[@]}" "$daemon") >"$run/out.txt" 2>&1 || status=$?
  [ "$status" -eq "$reason" ] || fail "$name: status $status, expected $reason: $(cat "$run/out.txt")"
  grep -qxF "$step failed: reason $reason ($words)" "$run/out.txt" ||
    fail "$name: printed '$(cat "$run/out.txt")', expected '$step failed: reason $reason ($words)'"
  [ ! -e "$run/tolvane2.pid" ] || fail "$name: tolvane2.pid left: detached, or not removed"
  [ -s "$run/debug.log" ] || fail "$name: nothing traced with every debug category on"
  if grep -rqF -- "$password" "$run/out.txt" "$run/debug.log" "$tmp/server.log" \
    $(ls "$run"/log.txt 2>/dev/null); then
    fail "$name: the privilege password was written out"
  fi
done <<<"$cases"

# name | file removed | expected text (after the folder: the folder it was looked in)
cases="no-language|english.xml|Language file english.xml: the file is missing in
no-settings|tolvane.xml|Settings file tolvane.xml: the file is missing in"
while IFS='|' read -r name file text; do
  run=$tmp/$name
  world_run_dir "$run" "$port"
  rm "$run/$file"
  status=0
  (cd "$run" && timeout "$(world_time 30)" "${world_run[@]}" "$daemon") >"$run/out.txt" 2>&1 || status=$?
  [ "$status" -eq 78 ] || fail "$name: status $status, expected 78: $(cat "$run/out.txt")"
  printf '%s %s\n' "$text" "$run" | cmp -s - "$run/out.txt" || fail "$name: printed '$(cat "$run/out.txt")'"
  [ ! -e "$run/tolvane2.pid" ] || fail "$name: tolvane2.pid left: detached, or not removed"
done <<<"$cases"
# The Logging section is read before the language file, so the refusal reaches the action log.
grep -qF "Error                                   Language file english.xml: the file is missing in $tmp/no-language" \
  "$tmp/no-language/log.txt" 2>/dev/null || fail "no-language: no Error entry in the action log"
# name | file to break | its broken line (replacing the line that holds the pattern) | pattern |
# expected text. The password stands on each broken line and must not be quoted back.
cases="settings-xml|tolvane.xml|<param type=\"string\" name=\"PrivilegePassword\">tolvane-demo</parm>|PrivilegePassword|Settings file tolvane.xml line %d: an element is closed by a wrong end tag
imported-xml|secret.xml|<param type=\"string\" name=\"PrivilegePassword\">tolvane-demo</param|PrivilegePassword|Settings file secret.xml line %d: an element is not well formed"
logins=$(grep -c 'login citizen 100' "$tmp/server.log" || true)
while IFS='|' read -r name file broken pattern text; do
  run=$tmp/$name
  world_run_dir "$run" "$port"
  if [ "$file" = secret.xml ]; then
    # The Login section moved into a file of its own that tolvane.xml imports.
    printf '<XmlConfigFile version="2">\n<section name="Login">\n%s\n</section>\n</XmlConfigFile>\n' \
      "$(grep -F "$pattern" "$run/tolvane.xml")" >"$run/secret.xml"
    sed -i "/$pattern/d; s|</XmlConfigFile>|<import file=\"secret.xml\"/></XmlConfigFile>|" "$run/tolvane.xml"
  fi
  line=$(grep -nF "$pattern" "$run/$file" | cut -d: -f1)
  awk -v n="$line" -v text="$broken" 'NR == n { print text; next } { print }' "$run/$file" >"$run/edit" &&
    mv "$run/edit" "$run/$file"
  expected=$(printf "$text" "$line")
  status=0
  (cd "$run" && timeout "$(world_time 30)" "${world_run[@]}" "$daemon") >"$run/out.txt" 2>"$run/err.txt" || status=$?
  [ "$status" -eq 78 ] || fail "$name: status $status, expected 78: $(cat "$run/out.txt" "$run/err.txt")"
  printf '%s\n' "$expected" | cmp -s - "$run/err.txt" ||
    fail "$name: printed '$(cat "$run/err.txt")', expected '$expected'"
  [ ! -s "$run/out.txt" ] || fail "$name: printed on standard output: $(cat "$run/out.txt")"
  [ ! -e "$run/tolvane2.pid" ] || fail "$name: tolvane2.pid left: detached, or not removed"
  ! grep -qF tolvane-demo "$run/err.txt" || fail "$name: the privilege password was written out"
done <<<"$cases"
# Neither refused start reached the world server.
[ "$(grep -c 'login citizen 100' "$tmp/server.log" || true)" -eq "$logins" ] ||
  fail "a start with an unreadable settings file logged in: $(cat "$tmp/server.log")"
echo "daemon_startup_fail: ok"
