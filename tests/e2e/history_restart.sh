#!/usr/bin/env bash
# A job outlives a crash, with real processes: Builder asks "t:texture 12 all" over the 300
# markers of a world the server starts with; half-way the daemon is killed with SIGKILL and a new
# one is started in the same folder (the same history file). It must take the job up and finish
# it (every marker has the new texture, one marker on each corner, the terrain matching, Builder
# hears the finished message), and Builder's "t:undo" afterwards must give every marker its old
# texture back, but for the at most MaxCommands changes on their way at the kill: the next daemon
# learns those as they stand, and nothing recorded them.
# Usage: history_restart.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
if [ -n "${TOLVANE_VALGRIND:-}" ]; then
  echo "history_restart: skipped under valgrind (two learnings of the world and 600 paced changes take too long there)"
  exit 0
fi
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log run/log.txt daemon*.out builder.out
helper=$source_dir/tests/e2e/lib/history_restart.py
# The sanitizers run the daemon several times slower: the helper's deadlines grow with it.
case "$build" in *asan*) export HISTORY_SLOW=4 ;; esac

python3 -B "$helper" universe "$tmp/universe.json"
world_server_start "$tmp/server.log" --universe "$tmp/universe.json" --port 0 --quiet
run=$tmp/run
world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo AlwaysEnableTerrain=true MaxCommands=2 WarnTime=3000 DisableTime=3600
world_debug_on "$run/tolvane.xml" Queue

# daemon_start N: a daemon in $run, its PID in $daemon_pid once it has learnt the world (each
# daemon starts its debug log afresh).
daemon_start() {
  [ ! -e "$run/debug.log" ] || mv "$run/debug.log" "$tmp/debug$(($1 - 1)).log"
  (cd "$run" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") >"$tmp/daemon$1.out" 2>&1 ||
    fail "daemon $1 did not start"
  world_wait_until 10 "daemon $1's PID file" grep -qx '[0-9][0-9]*' "$run/tolvane2.pid"
  daemon_pid=$(cat "$run/tolvane2.pid")
  world_wait_until 120 "daemon $1's learning of the world" \
    world_has "$run/debug.log" 'the world is learnt$'
}

daemon_start 1
python3 -B "$helper" builder "$port" "$tmp" 20 >"$tmp/builder.out" 2>&1 &
builder_pid=$!
world_track "$builder_pid"
world_wait_until 180 "the job part done" test -e "$tmp/mid"
kill -KILL "$daemon_pid"
world_wait_until 10 "the killed daemon's end" world_gone "$daemon_pid"
daemon_pid=
left=$(python3 -B "$helper" count "$port")
echo "at the kill: $left"
[[ $left =~ textured\ ([0-9]+), ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] &&
  [ "${BASH_REMATCH[1]}" -lt 300 ] || fail "the kill did not land in the job: $left"
python3 -B "$helper" fault "$port" ""

daemon_start 2
touch "$tmp/restarted"
wait "$builder_pid" || fail "Builder's job and undo"
world_untrack "$builder_pid"
grep -q 'taken up after a restart' "$run/log.txt" || fail "no action-log entry of the job taken up"
cat "$tmp/builder.out"
kill -TERM "$daemon_pid"
world_wait_until 20 "the daemon's stop" world_gone "$daemon_pid"
daemon_pid=
echo "history_restart: ok"
