#!/usr/bin/env bash
# Start-up steps that fail: each prints "<step> failed: reason N", exits with N as its status and
# never detaches (its PID file is removed). The privilege password appears in no output and no
# log, even with every debug category on. A missing language file is fatal: it is logged as an
# Error and the SDK is shut down, so the next step fails. A settings file, or a file it imports,
# that cannot be read stops the start before it connects: one line on standard error naming the
# file, the line and what is wrong, and status 78.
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

# name | port | world | password | expected step | expected reason
cases="no-server|$closed_port|demo|tolvane-demo|vw_create|3
wrong-password|$port|demo|Zq7-not-the-password|vw_login|9
no-world|$port|nowhere|tolvane-demo|vw_enter|10"

while IFS='|' read -r name case_port world password step reason; do
  run=$tmp/$name
  world_run_dir "$run" "$case_port" World="$world" PrivilegePassword="$password"
  world_debug_on "$run/tolvane.xml" All
  status=0
  (cd "$run" && timeout "$(world_time 30)" "${world_run[@]}" "$daemon") >"$run/out.txt" 2>&1 || status=$?
  [ "$status" -eq "$reason" ] || fail "$name: status $status, expected $reason: $(cat "$run/out.txt")"
  grep -qx "$step failed: reason $reason" "$run/out.txt" ||
    fail "$name: printed '$(cat "$run/out.txt")', expected '$step failed: reason $reason'"
  [ ! -e "$run/tolvane2.pid" ] || fail "$name: tolvane2.pid left: detached, or not removed"
  [ -s "$run/debug.log" ] || fail "$name: nothing traced with every debug category on"
  if grep -rqF -- "$password" "$run/out.txt" "$run/debug.log" "$tmp/server.log" \
    $(ls "$run"/log.txt 2>/dev/null); then
    fail "$name: the privilege password was written out"
  fi
done <<<"$cases"

run=$tmp/no-language
world_run_dir "$run" "$port"
rm "$run/english.xml"
status=0
(cd "$run" && timeout "$(world_time 30)" "${world_run[@]}" "$daemon") >"$run/out.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "no-language: status $status, expected 1: $(cat "$run/out.txt")"
printf '** FATAL ERROR ** Invalid language file\nvw_create failed: reason 1\n' | cmp -s - "$run/out.txt" ||
  fail "no-language: printed '$(cat "$run/out.txt")'"
# The Logging section is read before the language file, so the refusal reaches the action log.
grep -q 'Error .*Invalid language file$' "$run/log.txt" 2>/dev/null ||
  fail "no-language: no Error entry in the action log"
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
