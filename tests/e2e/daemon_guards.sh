#!/usr/bin/env bash
# What keeps a running daemon safe from its operators' mistakes. A second start in the same
# folder is refused with the running daemon's PID and status 75, before it touches the folder
# (the first one's debug log stays) or logs in; the first runs on and stops by its PID file. A
# SIGHUP with a settings file that cannot be read writes an Error naming the file and its line to
# the action log and keeps the daemon in the world, logging on as before.
# Usage: daemon_guards.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log run/log.txt second.err

logins() { grep -c 'login citizen 100' "$tmp/server.log" || true; }

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0
run=$tmp/run
world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo
world_debug_on "$run/tolvane.xml" All
(cd "$run" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") || fail "the first daemon did not start"
daemon_pid=$(cat "$run/tolvane2.pid")
world_wait_for "$tmp/server.log" 'login citizen 100' 10
world_wait_until 10 "the first daemon's debug log" test -s "$run/debug.log"

# The second start: refused at once, naming the first.
status=0
(cd "$run" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") >"$tmp/second.out" 2>"$tmp/second.err" || status=$?
[ "$status" -eq 75 ] || fail "the second daemon ended with status $status, expected 75"
printf 'A daemon already runs in this folder (PID %d)\n' "$daemon_pid" | cmp -s - "$tmp/second.err" ||
  fail "the second daemon said '$(cat "$tmp/second.err")'"
[ ! -s "$tmp/second.out" ] || fail "the second daemon printed: $(cat "$tmp/second.out")"
printf '%d\n' "$daemon_pid" | cmp -s - "$run/tolvane2.pid" || fail "the PID file no longer names the first"
[ -s "$run/debug.log" ] || fail "the second daemon removed the first one's debug log"
[ "$(logins)" -eq 1 ] || fail "the second daemon logged in"
kill -0 "$daemon_pid" 2>/dev/null || fail "the first daemon is gone"

# A reload of a broken file: logged, and the daemon stays in the world. The parser names the line
# where the element with the wrong end tag opens: the first section's.
sed -i 's|</section>|</sektion>|' "$run/tolvane.xml"
opened=$(grep -n '^ *<section' "$run/tolvane.xml" | head -n 1 | cut -d: -f1)
kill -HUP "$daemon_pid"
world_wait_for "$run/log.txt" "Error .*Settings file tolvane.xml line $opened: an element is closed by a wrong end tag$" 10
printf 'wait 0.5\nquit\n' >"$tmp/visit.txt"
timeout "$(world_time 20)" "${world_run[@]}" "$user" --port "$port" --citizen 103 --password visitor-demo --name Visitor \
  --world demo --script "$tmp/visit.txt" >"$tmp/visit.log" 2>&1 || fail "an avatar could not visit"
grep -q '^avatar add [0-9]* \[Tolvane\] ' "$tmp/visit.log" || fail "the bot left the world"
world_wait_for "$run/log.txt" 'Leaves world$' 10
kill -0 "$daemon_pid" 2>/dev/null || fail "the daemon died on a broken reload"
[ "$(logins)" -eq 1 ] || fail "the broken reload logged in again"

# The first daemon still stops by its PID file.
kill -TERM "$(cat "$run/tolvane2.pid")"
world_wait_until 30 "the daemon to stop after SIGTERM" world_gone "$daemon_pid"
daemon_pid=
! grep -qF tolvane-demo "$run/log.txt" "$tmp/second.err" || fail "the privilege password was written out"
echo "daemon_guards: ok"
