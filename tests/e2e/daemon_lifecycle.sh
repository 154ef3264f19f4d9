#!/usr/bin/env bash
# The daemon as a real process against tolvane-worldsim: start-up files (old debug and console
# logs removed, PID file of the detached process, process title), entering the world, a SIGHUP
# reload that switches the debug log on without leaving the world, "Disconnected from world" and
# "Reconnected to world" across a world-server restart, and an orderly stop on SIGTERM that
# removes the PID file; and the service unit that runs it.
# Usage: daemon_lifecycle.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log run/log.txt run/debug.log

# start_server PORT: the demo universe, state kept in one file across restarts.
start_server() {
  world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port "$1" \
    --state "$tmp/state.sqlite"
}

# visit NAME: an avatar enters, looks around and leaves; its view is in $tmp/NAME.log.
visit() {
  printf 'wait 0.5\nquit\n' >"$tmp/visit.txt"
  timeout "$(world_time 20)" "${world_run[@]}" "$user" --port "$port" --citizen 103 --password visitor-demo --name "$1" \
    --world demo --script "$tmp/visit.txt" >"$tmp/$1.log" 2>&1 || fail "avatar $1 could not visit"
}

# new_daemon_pid: tolvane2.pid names a process other than the stale 1 left there; sets daemon_pid
# only then, so that the clean-up never signals that stale number.
new_daemon_pid() {
  local pid
  pid=$(grep -x '[0-9]*' "$run/tolvane2.pid" 2>/dev/null) && [ "$pid" != 1 ] && daemon_pid=$pid
}

# traced_or_visit: an avatar's arrival is in debug.log, or else one more avatar visits.
traced_or_visit() {
  grep -q '^SessionEventAvatarAdd$' "$run/debug.log" 2>/dev/null || { visit Visitor; false; }
}

# The service template, one instance per world: a notify unit run in the instance's folder, which
# systemd makes and lets the daemon write, with a watchdog, the settings checked before each start
# and no restart for what a restart cannot cure; an instance parses without a complaint (with
# its programs pointed at this build) when systemd-analyze is at hand.
unit=$source_dir/packaging/tolvane@.service.in
unit_dir=$(sed -n 's/^WorkingDirectory=//p' "$unit")
[ "$unit_dir" = "/var/lib/tolvane/%i" ] || fail "the unit's WorkingDirectory is not the instance's folder"
for line in 'Type=notify' 'StateDirectory=tolvane/%i' "ReadWritePaths=$unit_dir" 'WatchdogSec=60' \
  'ExecStartPre=@TOLVANE_UNIT_BINDIR@/tolvane --check' 'RestartPreventExitStatus=8 9 10 16 64 73 75 78'; do
  grep -qxF "$line" "$unit" || fail "the unit has no line '$line'"
done
if command -v systemd-analyze >/dev/null; then
  sed "s|@TOLVANE_UNIT_BINDIR@/tolvane|$daemon|" "$unit" >"$tmp/tolvane@.service"
  # It warns of an unknown or misspelt key but still succeeds: any output is a fault. Its
  # Documentation= page is looked up in this build's man pages.
  MANPATH=$build/man systemd-analyze verify "$tmp/tolvane@demo.service" >"$tmp/verify.txt" 2>&1 && [ ! -s "$tmp/verify.txt" ] ||
    fail "systemd-analyze verify: $(cat "$tmp/verify.txt")"
fi

start_server 0
run=$tmp/run
world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo
echo "left over" >"$run/debug.log"
echo "left over" >"$run/console.log"
echo 1 >"$run/tolvane2.pid"

# The parent returns at once after detaching, with status 0 and nothing printed.
status=0
(cd "$run" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") >"$tmp/daemon.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "daemon start ended with status $status: $(cat "$tmp/daemon.out")"
[ ! -s "$tmp/daemon.out" ] || fail "daemon printed: $(cat "$tmp/daemon.out")"

world_wait_until 10 "a new PID in tolvane2.pid" new_daemon_pid
world_runs "$daemon_pid" "$daemon" || fail "tolvane2.pid names process $daemon_pid, which is not the daemon"
[ ! -e "$run/debug.log" ] || fail "old debug.log not removed (no debug category is on)"
[ ! -e "$run/console.log" ] || fail "old console.log not removed"
if ! world_unchecked "the process title"; then
  title=$(tr '\0' '\n' <"/proc/$daemon_pid/cmdline" | head -n 1)
  [ "$title" = "tolvane2: demo" ] || fail "process title is '$title'"
fi
for fd in 0 1 2; do
  [ "$(readlink "/proc/$daemon_pid/fd/$fd")" = /dev/null ] || fail "descriptor $fd is not /dev/null"
done
printf '%d\n' "$daemon_pid" | cmp -s - "$run/tolvane2.pid" || fail "tolvane2.pid is not '<pid>\\n'"
[ "$(sed -n 's/^Umask:[[:space:]]*//p' "/proc/$daemon_pid/status")" = 0002 ] || fail "umask is not 002"
# Field 5 of stat is the process group; the name in field 2 holds no blank here.
[ "$(cut -d ' ' -f 5 "/proc/$daemon_pid/stat")" = "$daemon_pid" ] || fail "not its own process group"

# In the world: an avatar sees the bot, and the bot logs the avatar coming and going.
visit Visitor
grep -q '^avatar add [0-9]* \[Tolvane\] ' "$tmp/Visitor.log" || fail "the bot is not in the world"
world_wait_for "$run/log.txt" 'Leaves world$' 10
[ "$(grep -c 'login citizen 100' "$tmp/server.log")" -eq 1 ] || fail "the bot did not log in once"

# SIGHUP with a new Debug section: events from then on are traced (a visit racing the reload may
# come before it), and the bot stays where it is.
world_debug_on "$run/tolvane.xml" Event
kill -HUP "$daemon_pid"
world_wait_until 10 "an avatar's arrival to be traced after the reload" traced_or_visit
kill -0 "$daemon_pid" 2>/dev/null || fail "the daemon died on SIGHUP"
[ "$(grep -c 'login citizen 100' "$tmp/server.log")" -eq 1 ] || fail "the reload logged in again"
grep -q 'connection 1 closed' "$tmp/server.log" && fail "the reload dropped the connection"

# The world server goes away and comes back on the same port with the same state.
world_server_stop
world_wait_for "$run/log.txt" 'Message .*Disconnected from world$' 10
start_server "$port"
world_wait_for "$run/log.txt" 'Message .*Reconnected to world$' 30
visit Visitor
grep -q '^avatar add [0-9]* \[Tolvane\] ' "$tmp/Visitor.log" || fail "the bot is not back in the world"

# SIGTERM: the shutdown waits for the queue (at least one second), closes the bot's connection
# and the process ends.
bot_connection=$(sed -n 's/.*connection \([0-9]*\): login citizen 100 .*/\1/p' "$tmp/server.log" | tail -n 1)
[ -n "$bot_connection" ] || fail "no login of the bot after the restart"
kill -TERM "$daemon_pid"
world_wait_until 30 "the daemon to stop after SIGTERM" world_gone "$daemon_pid"
daemon_pid=
[ ! -e "$run/tolvane2.pid" ] || fail "tolvane2.pid left after the stop"
world_wait_for "$tmp/server.log" "connection $bot_connection closed" 10
for f in "$tmp/daemon.out" "$run/log.txt" "$run/debug.log"; do
  ! grep -qF tolvane-demo "$f" || fail "the privilege password is in $f"
done
echo "daemon_lifecycle: ok"
