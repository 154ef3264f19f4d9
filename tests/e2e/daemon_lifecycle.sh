#!/usr/bin/env bash
# The daemon as a real process against tolvane-worldsim: start-up files (old debug and console
# logs removed, PID file of the detached process, process title), entering the world, a SIGHUP
# reload that switches the debug log on without leaving the world, "Disconnected from world" and
# "Reconnected to world" across a world-server restart, and an orderly stop on SIGTERM.
# Usage: daemon_lifecycle.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
daemon=$build/tolvane
server=$build/worldsim/server/tolvane-worldsim
user=$build/worldsim/user/tolvane-user
for program in "$daemon" "$server" "$user"; do
  [ -x "$program" ] || { echo "missing $program"; exit 1; }
done

tmp=$(mktemp -d)
server_pid=
daemon_pid=
cleanup() {
  [ -n "$daemon_pid" ] && kill -KILL "$daemon_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  for f in "$tmp"/server.log "$tmp"/run/log.txt "$tmp"/run/debug.log; do
    [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  exit 1
}

# wait_for FILE PATTERN SECONDS: until a line of FILE matches.
wait_for() {
  local deadline=$((SECONDS + $3))
  until grep -q -- "$2" "$1" 2>/dev/null; do
    [ $SECONDS -lt "$deadline" ] || fail "no '$2' in $1 within $3 s"
    sleep 0.1
  done
}

# start_server PORT: the demo universe, state kept in one file across restarts.
start_server() {
  : >"$tmp/server.log"
  "$server" --universe "$source_dir/data/demo-universe.json" --port "$1" \
    --state "$tmp/state.sqlite" >>"$tmp/server.log" 2>&1 &
  server_pid=$!
  wait_for "$tmp/server.log" '^listening on 127\.0\.0\.1:' 10
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/server.log" | head -n 1)
}

# visit NAME: an avatar enters, looks around and leaves; its view is in $tmp/NAME.log.
visit() {
  printf 'wait 0.5\nquit\n' >"$tmp/visit.txt"
  timeout 20 "$user" --port "$port" --citizen 103 --password visitor-demo --name "$1" \
    --world demo --script "$tmp/visit.txt" >"$tmp/$1.log" 2>&1 || fail "avatar $1 could not visit"
}

start_server 0
run=$tmp/run
mkdir "$run"
cp "$source_dir/data/english.xml" "$run/"
sed -e "s|\(name=\"UniPort\">\)[0-9]*<|\1$port<|" -e 's|\(name="PrivilegePassword">\)[^<]*<|\1tolvane-demo<|' \
  "$source_dir/data/tolvane.xml" >"$run/tolvane.xml"
echo "left over" >"$run/debug.log"
echo "left over" >"$run/console.log"
echo 1 >"$run/tolvane2.pid"

# The parent returns at once after detaching, with status 0 and nothing printed.
status=0
(cd "$run" && timeout 20 "$daemon") >"$tmp/daemon.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "daemon start ended with status $status: $(cat "$tmp/daemon.out")"
[ ! -s "$tmp/daemon.out" ] || fail "daemon printed: $(cat "$tmp/daemon.out")"

deadline=$((SECONDS + 10))
until daemon_pid=$(grep -x '[0-9]*' "$run/tolvane2.pid" 2>/dev/null) && [ "$daemon_pid" != 1 ]; do
  [ $SECONDS -lt $deadline ] || fail "no new PID in tolvane2.pid"
  sleep 0.1
done
[ "$(readlink "/proc/$daemon_pid/exe")" = "$(readlink -f "$daemon")" ] ||
  fail "tolvane2.pid names process $daemon_pid, which is not the daemon"
[ ! -e "$run/debug.log" ] || fail "old debug.log not removed (no debug category is on)"
[ ! -e "$run/console.log" ] || fail "old console.log not removed"
title=$(tr '\0' '\n' <"/proc/$daemon_pid/cmdline" | head -n 1)
[ "$title" = "tolvane2: demo" ] || fail "process title is '$title'"
for fd in 0 1 2; do
  [ "$(readlink "/proc/$daemon_pid/fd/$fd")" = /dev/null ] || fail "descriptor $fd is not /dev/null"
done

# In the world: an avatar sees the bot, and the bot logs the avatar coming and going.
visit Visitor
grep -q '^avatar add [0-9]* \[Tolvane\] ' "$tmp/Visitor.log" || fail "the bot is not in the world"
wait_for "$run/log.txt" 'Leaves world$' 10
[ "$(grep -c 'login citizen 100' "$tmp/server.log")" -eq 1 ] || fail "the bot did not log in once"

# SIGHUP with a new Debug section: events from then on are traced (a visit racing the reload may
# come before it), and the bot stays where it is.
sed -i 's|</XmlConfigFile>|<section name="Debug"><param type="bool" name="Event">true</param></section></XmlConfigFile>|' \
  "$run/tolvane.xml"
kill -HUP "$daemon_pid"
deadline=$((SECONDS + 10))
until grep -q '^SessionEventAvatarAdd$' "$run/debug.log" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "an avatar's arrival is not traced after the reload"
  visit Visitor
done
kill -0 "$daemon_pid" 2>/dev/null || fail "the daemon died on SIGHUP"
[ "$(grep -c 'login citizen 100' "$tmp/server.log")" -eq 1 ] || fail "the reload logged in again"
grep -q 'connection 1 closed' "$tmp/server.log" && fail "the reload dropped the connection"

# The world server goes away and comes back on the same port with the same state.
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=
wait_for "$run/log.txt" 'Message .*Disconnected from world$' 10
start_server "$port"
wait_for "$run/log.txt" 'Message .*Reconnected to world$' 30
visit Visitor
grep -q '^avatar add [0-9]* \[Tolvane\] ' "$tmp/Visitor.log" || fail "the bot is not back in the world"

# SIGTERM: the shutdown waits for the queue (at least one second), closes the bot's connection
# and the process ends.
bot_connection=$(sed -n 's/.*connection \([0-9]*\): login citizen 100 .*/\1/p' "$tmp/server.log" | tail -n 1)
[ -n "$bot_connection" ] || fail "no login of the bot after the restart"
kill -TERM "$daemon_pid"
deadline=$((SECONDS + 30))
while kill -0 "$daemon_pid" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "the daemon did not stop within 30 s of SIGTERM"
  sleep 0.1
done
daemon_pid=
wait_for "$tmp/server.log" "connection $bot_connection closed" 10
echo "daemon_lifecycle: ok"
