#!/usr/bin/env bash
# Repair after a crash, with real processes: two avatars pile 1,000 markers onto 100 corners of
# tolvane-worldsim's world (several on each corner, some off their corner, some turned) while the
# daemon edits behind them; half-way the daemon is killed with SIGKILL, the rest is built with no
# daemon in the world, and a new daemon is started. Nobody asks it anything: reading the whole
# world in the background (LearnWorld), it must leave one marker on each corner, exactly on it and
# straight, with the corner's terrain equal to it, as the world server's inspection shows.
# Usage: crash_repair.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log run/log.txt daemon*.out pileup.out
helper=$source_dir/tests/e2e/lib/crash_repair.py

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0
run=$tmp/run
world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo AlwaysEnableTerrain=true

# daemon_start N: a daemon in $run, its PID in $daemon_pid once it is in the world.
daemon_start() {
  local logins
  logins=$(grep -c 'login citizen 100' "$tmp/server.log" || true)
  (cd "$run" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") >"$tmp/daemon$1.out" 2>&1 ||
    fail "daemon $1 did not start"
  world_wait_until 10 "daemon $1's PID file" grep -qx '[0-9][0-9]*' "$run/tolvane2.pid"
  daemon_pid=$(cat "$run/tolvane2.pid")
  world_wait_until 10 "daemon $1's login" \
    test "$(grep -c 'login citizen 100' "$tmp/server.log")" -gt "$logins"
}

daemon_start 1
python3 -B "$helper" pileup "$port" 1000 "$tmp/half" "$tmp/go" >"$tmp/pileup.out" 2>&1 &
pileup_pid=$!
world_track "$pileup_pid"
world_wait_until 60 "half of the pile-up" test -e "$tmp/half"
kill -KILL "$daemon_pid"
world_wait_until 10 "the killed daemon's end" world_gone "$daemon_pid"
daemon_pid=
touch "$tmp/go"
wait "$pileup_pid" || fail "the pile-up"
world_untrack "$pileup_pid"
echo "after the pile-up: $(python3 -B "$helper" count "$port")"

daemon_start 2
python3 -B "$helper" settled "$port" "$(world_time 240)" || fail "the world was not put right"
echo "repaired: $(python3 -B "$helper" count "$port")"
kill -TERM "$daemon_pid"
world_wait_until 20 "the daemon's stop" world_gone "$daemon_pid"
daemon_pid=
echo "crash_repair: ok"
