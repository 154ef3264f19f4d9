#!/usr/bin/env bash
# Start-up steps that fail: each prints "<step> failed: reason N", exits with N as its status and
# never detaches (no PID file). The privilege password appears in no output and no log, even with
# every debug category on. A missing language file is fatal: the SDK is shut down, so the next
# step fails.
# Usage: daemon_startup_fail.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
daemon=$build/tolvane
server=$build/worldsim/server/tolvane-worldsim
for program in "$daemon" "$server"; do
  [ -x "$program" ] || { echo "missing $program"; exit 1; }
done

tmp=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

# start_server LOG: the demo universe on a free port; sets server_pid and port.
start_server() {
  "$server" --universe "$source_dir/data/demo-universe.json" --port 0 >"$1" 2>&1 &
  server_pid=$!
  local deadline=$((SECONDS + 10))
  until grep -q '^listening on 127\.0\.0\.1:' "$1" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "world server did not start: $(cat "$1")"
    sleep 0.1
  done
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$1" | head -n 1)
}

# A port nobody listens on: one the server had and gave back.
start_server "$tmp/gone.log"
closed_port=$port
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=

start_server "$tmp/server.log"

# name | port | world | password | expected step | expected reason
cases="no-server|$closed_port|demo|tolvane-demo|vw_create|3
wrong-password|$port|demo|Zq7-not-the-password|vw_login|9
no-world|$port|nowhere|tolvane-demo|vw_enter|10"

while IFS='|' read -r name case_port world password step reason; do
  run=$tmp/$name
  mkdir "$run"
  cp "$source_dir/data/english.xml" "$run/"
  sed -e "s|\(name=\"UniPort\">\)[0-9]*<|\1$case_port<|" \
    -e "s|\(name=\"World\">\)[^<]*<|\1$world<|" \
    -e "s|\(name=\"PrivilegePassword\">\)[^<]*<|\1$password<|" \
    -e 's|</XmlConfigFile>|<section name="Debug"><param type="bool" name="All">true</param></section></XmlConfigFile>|' \
    "$source_dir/data/tolvane.xml" >"$run/tolvane.xml"
  status=0
  (cd "$run" && timeout 30 "$daemon") >"$run/out.txt" 2>&1 || status=$?
  [ "$status" -eq "$reason" ] || fail "$name: status $status, expected $reason: $(cat "$run/out.txt")"
  grep -qx "$step failed: reason $reason" "$run/out.txt" ||
    fail "$name: printed '$(cat "$run/out.txt")', expected '$step failed: reason $reason'"
  [ ! -e "$run/tolvane2.pid" ] || fail "$name: detached although start-up failed"
  [ -s "$run/debug.log" ] || fail "$name: nothing traced with every debug category on"
  if grep -rqF -- "$password" "$run/out.txt" "$run/debug.log" "$tmp/server.log" \
    $(ls "$run"/log.txt 2>/dev/null); then
    fail "$name: the privilege password was written out"
  fi
done <<<"$cases"

run=$tmp/no-language
mkdir "$run"
sed -e "s|\(name=\"UniPort\">\)[0-9]*<|\1$port<|" "$source_dir/data/tolvane.xml" >"$run/tolvane.xml"
status=0
(cd "$run" && timeout 30 "$daemon") >"$run/out.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "no-language: status $status, expected 1: $(cat "$run/out.txt")"
printf '** FATAL ERROR ** Invalid language file\nvw_create failed: reason 1\n' | cmp -s - "$run/out.txt" ||
  fail "no-language: printed '$(cat "$run/out.txt")'"
echo "daemon_startup_fail: ok"
