#!/usr/bin/env bash
# A world server that stops answering cannot hold the daemon's stop: the daemon, tolvane-worldsim
# and ten avatars with terrain rights; the server is frozen with SIGSTOP, the daemon gets
# SIGTERM, and it must be gone within 10 s (its goodbyes and the SDK's shutdown give up on the
# silent world). Prints the seconds the stop took.
# Usage: hung_world_stop.sh SOURCE_DIR BUILD_DIR [LIMIT_SECONDS]
# (LIMIT_SECONDS, default 10: how long to wait before failing; a larger one measures a build
# that takes longer.)
set -euo pipefail
source_dir=$1
build=$2
limit=${3:-10}
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log run/log.txt

# The server must never stay frozen past the test, whatever ends it.
hung_cleanup() {
  [ -n "$server_pid" ] && kill -CONT "$server_pid" 2>/dev/null || true
  world_daemon_cleanup
}
trap hung_cleanup EXIT

# A process group of its own for the server: a stopped member of an orphaned group would be sent
# SIGHUP (and end) when some other process leaves it.
set -m
world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0
run=$tmp/run
world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo
(cd "$run" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") >"$tmp/daemon.out" 2>&1 ||
  fail "the daemon did not start: $(cat "$tmp/daemon.out")"
world_wait_until 10 "tolvane2.pid" grep -qx '[0-9][0-9]*' "$run/tolvane2.pid"
daemon_pid=$(cat "$run/tolvane2.pid")
world_wait_until 10 "the bot's login" grep -q 'login citizen 100' "$tmp/server.log"

# Ten avatars of the two citizens with terrain rights, each staying until the test ends.
printf 'wait 86400\n' >"$tmp/stay.txt"
for i in 1 2 3 4 5; do
  for who in "101 builder-demo Builder" "102 editor-demo Editor"; do
    set -- $who
    "${world_run[@]}" "$user" --port "$port" --citizen "$1" --password "$2" --name "$3$i" \
          --world demo --script "$tmp/stay.txt" >"$tmp/$3$i.out" 2>&1 &
    world_track $!
  done
done
entered() { [ "$(grep -c 'Enters world$' "$run/log.txt" 2>/dev/null)" -ge 10 ]; }
world_wait_until 30 "ten avatars to be seen by the bot" entered

# ended PID: the process has exited (a zombie not yet reaped by whoever adopted it counts).
ended() {
  world_gone "$1" || [ "$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null)" = Z ]
}

kill -STOP "$server_pid"
start=$(date +%s.%N)
kill -TERM "$daemon_pid"
deadline=$((SECONDS + $(world_time "$limit") + 1))
until ended "$daemon_pid" || [ $SECONDS -ge $deadline ]; do sleep 0.05; done
took=$(echo "$(date +%s.%N) - $start" | bc)
echo "hung_world_stop: the daemon took $took s to stop"
ended "$daemon_pid" || fail "the daemon still runs $limit s after SIGTERM with the world stopped"
daemon_pid=
kill -CONT "$server_pid"
grep -q 'Terrain Manager is OFFLINE' "$run/log.txt" || fail "the shutdown did not go offline"
echo "hung_world_stop: ok"
