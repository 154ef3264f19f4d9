#!/usr/bin/env bash
# The daemon's files against a broken host and a hostile folder, with real processes. Under a
# file size limit of 4 KiB (ulimit -f 4) the daemon outlives a full log.txt: it keeps answering
# and editing, its debug log says once that logging failed and once that it works again when the
# limit is lifted, and the same holds after a restart; log.txt keeps whole lines. Links planted
# for tolvane2.pid, log.txt and debug.log are never followed: a linked PID file stops the start
# with status 73, a linked log is named on standard error at start-up and in the action log on
# reload, and no target changes. The files the daemon makes are 0644, its PID file is gone after
# each clean stop, and an avatar name holding a newline makes one action-log line.
# Usage: daemon_files.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log 'run*/log.txt' 'run*/debug.log' '*.out' '*.err'

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0

logins() { grep -c 'login citizen 100' "$tmp/server.log" || true; }

# daemon_start RUN LIMIT...: the daemon in RUN under `ulimit LIMIT...`; standard error of the start
# in $tmp/start.err, the status in $status.
daemon_start() {
  local run=$1
  shift
  status=0
  (cd "$run" && ulimit "$@" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") \
    >"$tmp/start.out" 2>"$tmp/start.err" || status=$?
}

# daemon_started RUN LIMIT...: daemon_start, which must succeed; sets daemon_pid.
daemon_started() {
  daemon_start "$@"
  [ "$status" -eq 0 ] || fail "the daemon did not start (status $status): $(cat "$tmp/start.err")"
  world_wait_until 10 "tolvane2.pid" grep -qx '[0-9][0-9]*' "$1/tolvane2.pid"
  daemon_pid=$(cat "$1/tolvane2.pid")
}

# daemon_runs: the daemon is a live process (a detached one that died may stay a zombie a while).
daemon_runs() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$daemon_pid/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# daemon_stop RUN: SIGTERM; the daemon ends and its PID file goes with it.
daemon_stop() {
  kill -TERM "$daemon_pid"
  world_wait_until 30 "the daemon to stop after SIGTERM" world_gone "$daemon_pid"
  daemon_pid=
  [ ! -e "$1/tolvane2.pid" ] && [ ! -L "$1/tolvane2.pid" ] || fail "tolvane2.pid left after a clean stop"
}

# avatar STEP NAME CITIZEN PASSWORD: that avatar runs $tmp/STEP.txt at 0,275,0.
avatar() {
  timeout "$(world_time 60)" "${world_run[@]}" "$user" --port "$port" --citizen "$3" --password "$4" \
    --name "$2" --world demo --at 0,275,0 --script "$tmp/$1.txt" >"$tmp/$1.out" 2>&1 ||
    fail "step $1"
}

# builder STEP X: Builder is greeted, switches editing on, is answered, and a marker it builds at
# corner X,0 sets the terrain there.
builder() {
  cat >"$tmp/$1.txt" <<EOF
expect console "Terrain features are online. Say t:begin to start editing." 10
say t:version
expect console "Tolvane Terrain Manager version" 10
say t:begin
expect console "Terrain editing is on." 10
build m$2 terrain.rwx ${2}000 150 0 5
expect terrain $2 0 150 5 10
quit
EOF
  avatar "$1" Builder 101 builder-demo
}

# mode FILE: its permission bits in octal.
mode() { stat -c %a "$1"; }

# notices RUN TEXT: how many lines of RUN's debug log say TEXT.
notices() { grep -cxF -- "$2" "$1/debug.log" || true; }
failed="Logging to log.txt failed: File too large; its lines are lost until it works again"
works="Logging to log.txt works again"

# --- The file size limit. The debug log is on with only CellDB, which writes no lines, so it holds
# nothing but the logs' own notices. log.txt starts 46 bytes short of 4 KiB, in whole lines.
run=$tmp/run-limit
world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo WarnTime=600 DisableTime=1200 DefaultHeight=-10
world_debug_on "$run/tolvane.xml" CellDB
for i in $(seq 1 81); do printf 'filler line %03d of fifty bytes ..................\n' "$i"; done >"$run/log.txt"
cp "$run/log.txt" "$tmp/filler.txt"
[ "$(stat -c %s "$tmp/filler.txt")" -eq 4050 ] || fail "the filler is not 4050 bytes"

# The first entry, Builder's arrival, passes the limit: a soft one, which can be lifted later.
daemon_started "$run" -S -f 4
builder limit1 1
daemon_runs || fail "the daemon died at the file size limit"
world_wait_until 10 "the debug log to say that logging failed" world_has "$run/debug.log" "^$failed\$"
[ "$(notices "$run" "$failed")" -eq 1 ] || fail "logging failed was said more than once"
# Whatever got under the limit follows the filler in whole lines.
size=$(stat -c %s "$run/log.txt")
[ "$size" -le 4096 ] || fail "log.txt grew to $size bytes past the limit"
cmp -s -n 4050 "$tmp/filler.txt" "$run/log.txt" || fail "the filler in log.txt changed"
[ -z "$(tail -c 1 "$run/log.txt")" ] || fail "log.txt ends in a cut line"

# The limit lifted from outside: the next entry gets through and says so.
prlimit --pid "$daemon_pid" --fsize=unlimited
builder limit2 2
world_wait_for "$run/log.txt" 'Enters world$' 10
world_wait_until 10 "the debug log to say that logging works again" world_has "$run/debug.log" "^$works\$"
[ "$(notices "$run" "$works")" -eq 1 ] || fail "logging works again was said more than once"
daemon_stop "$run"

# A restart under the limit, log.txt past it: the first line fails and the bot goes on.
daemon_started "$run" -f 4
builder limit3 3
daemon_runs || fail "the daemon died at the file size limit after a restart"
world_wait_until 10 "the debug log to say that logging failed after the restart" \
  world_has "$run/debug.log" "^$failed\$"
daemon_stop "$run"

# --- Links planted in a fresh folder; each target is kept as it was to compare.
run=$tmp/run-links
world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo
world_debug_on "$run/tolvane.xml" Event
for f in tolvane2.pid log.txt debug.log; do
  printf 'the target of %s\n' "$f" >"$tmp/$f.target"
  cp "$tmp/$f.target" "$tmp/$f.kept"
  ln -s "$tmp/$f.target" "$run/$f"
done
targets_kept() {
  local f
  for f in tolvane2.pid log.txt debug.log; do
    cmp -s "$tmp/$f.target" "$tmp/$f.kept" || fail "$1: the target of the linked $f changed"
  done
}

# A linked PID file: refused before the folder is touched or the bot logs in.
before=$(logins)
daemon_start "$run" -f unlimited
[ "$status" -eq 73 ] || fail "a linked PID file: status $status, expected 73"
echo "The PID file tolvane2.pid is a symbolic link: refused, not started" | cmp -s - "$tmp/start.err" ||
  fail "a linked PID file: the start said '$(cat "$tmp/start.err")'"
[ ! -s "$tmp/start.out" ] || fail "a linked PID file: the start printed $(cat "$tmp/start.out")"
for f in tolvane2.pid log.txt debug.log; do [ -L "$run/$f" ] || fail "the linked PID file's start removed $f"; done
[ "$(logins)" -eq "$before" ] || fail "a linked PID file: the bot logged in"
targets_kept "a linked PID file"

# A linked action log: named at start-up, its lines lost. The old debug log's link is removed at
# start like any old debug log, and a file of the daemon's own takes its place.
rm "$run/tolvane2.pid"
daemon_started "$run" -f unlimited
echo "Logging to log.txt failed: a symbolic link is not followed; its lines are lost until it works again" |
  cmp -s - "$tmp/start.err" || fail "a linked log.txt: the start said '$(cat "$tmp/start.err")'"
for step in visit1 visit2 visit3; do printf 'wait 0.5\nquit\n' >"$tmp/$step.txt"; done
avatar visit1 Visitor 103 visitor-demo
world_wait_for "$run/debug.log" '^SessionEventAvatarDelete$' 10
for f in tolvane2.pid debug.log; do
  [ -f "$run/$f" ] && [ ! -L "$run/$f" ] || fail "$f is not a file of the daemon's own"
  [ "$(mode "$run/$f")" = 644 ] || fail "$f has mode $(mode "$run/$f"), expected 644"
done
[ -L "$run/log.txt" ] || fail "the link of log.txt is gone"
targets_kept "a linked log.txt"

# The action log's link removed, a link planted for the debug log: the daemon makes log.txt
# itself, the debug lines are lost, and a reload logs the refusal as an Error.
# The link takes the debug log's name in one rename: the running daemon may write a line at any
# moment, and would make the file again between a removal and the link.
rm "$run/log.txt"
ln -s "$tmp/debug.log.target" "$run/debug.log.new"
mv -fT "$run/debug.log.new" "$run/debug.log"
avatar visit2 Visitor 103 visitor-demo
world_wait_for "$run/log.txt" 'Leaves world$' 10
[ "$(mode "$run/log.txt")" = 644 ] || fail "log.txt has mode $(mode "$run/log.txt"), expected 644"
kill -HUP "$daemon_pid"
world_wait_for "$run/log.txt" 'Error .*Logging to debug\.log failed: a symbolic link is not followed; its lines are lost until it works again$' 10
targets_kept "a linked debug.log"

# A name that holds a newline and a forged entry stays on its avatar's line.
forged='01/01/2001 01:01:01 AM   Error                       Caretaker rights are required in this world.'
avatar visit3 $'Eve\n'"$forged" 103 visitor-demo
world_wait_for "$run/log.txt" 'Leaves world$' 10
world_wait_until 10 "Eve to leave" grep -q 'Eve\\n01/01/2001.*Leaves world$' "$run/log.txt"
! grep -q '^01/01/2001' "$run/log.txt" || fail "the name forged an action-log line: $(cat "$run/log.txt")"
[ "$(grep -c 'Eve' "$run/log.txt")" -eq 2 ] || fail "Eve's arrival and departure are not one line each"
grep -q "Action .*Eve\\\\n01/01/2001 01:01:01 AM   Error  .*this world\\. Enters world$" "$run/log.txt" ||
  fail "Eve's arrival is not logged with the newline escaped"

daemon_runs || fail "the daemon died among the links"
daemon_stop "$run"
targets_kept "the stop"
echo "daemon_files: ok"
