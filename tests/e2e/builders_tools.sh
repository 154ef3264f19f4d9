#!/usr/bin/env bash
# The shaping tools and a whole-world job with real processes: the daemon, tolvane-worldsim and
# Builder over the wire protocol (tests/e2e/lib/builders_tools.py). Builder raises, flattens and
# smooths a 3 x 3 patch of markers, and after each Finished message the world server's terrain
# shows the heights the command gives (smoothing's worked out from the markers before it); then
# it builds markers at the world's edges. The daemon is stopped and started again, knowing
# nothing of the world (LearnWorld off, so nothing is read in the background), and Builder's
# t:hide all must hide every one of Builder's markers in the world.
# Usage: builders_tools.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log run/log.txt '*.out'

# The sanitizers run the programs about three times slower: their time limits are three times as
# long (and valgrind's factor comes on top, through world_time).
san=1
if grep -q '^TOLVANE_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then san=3; fi

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0
run=$tmp/run
# The inactivity timers are long, so a slow run is never timed out between two steps; MaxQueries
# is ten times its default, so reading the world's 4,225 cells takes seconds, not most of a minute.
world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo LearnWorld=false WarnTime=600 \
  DisableTime=1200 DefaultHeight=-10 MaxQueries=50

daemon_start() {
  (cd "$run" && timeout "$(world_time $((20 * san)))" "${world_run[@]}" "$daemon") >"$tmp/daemon.out" 2>&1 ||
    fail "the daemon did not start"
  world_wait_until $((10 * san)) "tolvane2.pid" grep -qx '[0-9][0-9]*' "$run/tolvane2.pid"
  daemon_pid=$(cat "$run/tolvane2.pid")
}

daemon_stop() {
  kill -TERM "$daemon_pid"
  world_wait_until $((30 * san)) "the daemon to stop" world_gone "$daemon_pid"
  daemon_pid=
  rm -f "$run/tolvane2.pid"
}

# builder STEP: Builder's side of the step; its output goes to $tmp/STEP.out.
builder() {
  timeout "$(world_time $((240 * san)))" python3 -B "$source_dir/tests/e2e/lib/builders_tools.py" \
    "$1" "$port" "$(($(world_time 1) * san))" >"$tmp/$1.out" 2>&1 || fail "step $1: $(cat "$tmp/$1.out")"
}

daemon_start
builder shape
daemon_stop
daemon_start
builder hide_all
daemon_stop
echo "builders_tools: ok"
