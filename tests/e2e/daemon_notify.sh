#!/usr/bin/env bash
# The daemon under a service manager (NOTIFY_SOCKET set, as systemd runs a notify unit): it stays
# the process that was started, says READY=1 with a status line once it is in the world, pings
# the watchdog, wraps a reload in RELOADING=1 (with MONOTONIC_USEC) and READY=1, says STOPPING=1
# on SIGTERM and ends with status 0; the action log says it went online, with version and world,
# and that the settings were reloaded.
# Usage: daemon_notify.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log notify.txt run/log.txt

# The manager's side: every datagram on one line, its lines joined by "|".
python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
with open(sys.argv[2], "a") as out:
    while True:
        out.write(s.recv(4096).decode().replace("\n", "|") + "\n")
        out.flush()
' "$tmp/notify.sock" "$tmp/notify.txt" &
world_track $!
world_wait_until 10 "the notification socket" test -S "$tmp/notify.sock"

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0
run=$tmp/run
world_run_dir "$run" "$port"
(cd "$run" && NOTIFY_SOCKET=$tmp/notify.sock WATCHDOG_USEC=200000 exec "${world_run[@]}" "$daemon") \
  >"$tmp/daemon.out" 2>&1 &
daemon_pid=$!
world_wait_for "$tmp/notify.txt" '^READY=1|STATUS=0 users editing, 0 markers, ' 30
[ "$(cat "$run/tolvane2.pid")" = "$daemon_pid" ] || fail "the daemon forked: tolvane2.pid holds $(cat "$run/tolvane2.pid")"
world_runs "$daemon_pid" "$daemon" || fail "the started process is not the daemon any more"
pings() { [ "$(grep -c '^WATCHDOG=1$' "$tmp/notify.txt")" -ge 2 ]; }
world_wait_until 10 "a second watchdog ping" pings
grep -qF "Terrain Manager is ONLINE (Tolvane 2.0.9, world demo)" "$run/log.txt" ||
  fail "no online line in the action log: $(cat "$run/log.txt")"

kill -HUP "$daemon_pid"
world_wait_for "$tmp/notify.txt" '^RELOADING=1|MONOTONIC_USEC=[0-9][0-9]*|' 10
world_wait_for "$tmp/notify.txt" '^READY=1|STATUS=.*' 10
[ "$(grep -c '^READY=1' "$tmp/notify.txt")" -eq 2 ] || fail "not one READY=1 after the reload: $(cat "$tmp/notify.txt")"
world_wait_for "$run/log.txt" 'Message .*Settings reloaded$' 10

kill -TERM "$daemon_pid"
status=0
wait "$daemon_pid" || status=$?
daemon_pid=
[ "$status" -eq 0 ] || fail "the daemon ended with status $status: $(cat "$tmp/daemon.out")"
grep -q '^STOPPING=1' "$tmp/notify.txt" || fail "no STOPPING=1: $(cat "$tmp/notify.txt")"
! grep -qF tolvane-demo "$tmp/notify.txt" || fail "the privilege password reached the manager"
echo "daemon_notify: ok"
