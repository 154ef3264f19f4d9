#!/usr/bin/env bash
# A bot on the SDK over TCP survives a world-server restart: it builds an object and sees its own
# add, the server is killed and started again on the same port with the same state file, and the
# bot hears the disconnect, comes back by itself, gets the world's attributes again and finds its
# object still there. Usage: sdk_net_reconnect.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
build=$2
server=$build/worldsim/server/tolvane-worldsim
client=$build/tests/e2e/sdk_net_reconnect_client
source "$1/tests/e2e/lib/world.bash"
world_require "$server" "$client"
world_begin

cat >"$tmp/universe.json" <<'EOF'
{
  "citizens": [{"number": 100, "name": "Keeper", "password": "keeper-pass"}],
  "worlds": [{"name": "relay", "size": 8, "caretakers": [100]}]
}
EOF

# start_server PORT LOG: the server on PORT with its state in one file across restarts.
start_server() {
  world_server_try "$2" --universe "$tmp/universe.json" --port "$1" --state "$tmp/state.sqlite"
}

start_server 0 "$tmp/server1.log" || fail "world server did not start: $(cat "$tmp/server1.log")"

timeout "$(world_time 120)" "${world_run[@]}" "$client" "$port" 100 keeper-pass relay 8 >"$tmp/client.log" 2>&1 &
client_pid=$!
world_track "$client_pid"
world_wait_for "$tmp/client.log" '^object-add ' 20

world_server_stop

# The same port again; the old socket may take a moment to be given up, in which case the new
# server ends at once and is started again.
for attempt in $(seq 1 50); do
  start_server "$port" "$tmp/server2.log" && break
  if [ "$attempt" -eq 50 ]; then
    echo "server did not come back on port $port"; cat "$tmp/server2.log"; exit 1
  fi
  sleep 0.2
done
status=0
wait "$client_pid" || status=$?
cat "$tmp/client.log"
[ "$status" -eq 0 ] || { echo "client failed with status $status"; exit 1; }
for step in '^disconnected' '^reconnected' '^still there ' '^result callback '; do
  grep -q "$step" "$tmp/client.log" || { echo "missing step $step"; exit 1; }
done
echo "sdk_net_reconnect: ok"
