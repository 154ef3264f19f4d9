#!/usr/bin/env bash
# A bot on the SDK over TCP survives a world-server restart: it builds an object and sees its own
# add, the server is killed and started again on the same port with the same state file, and the
# bot hears the disconnect, comes back by itself, gets the world's attributes again and finds its
# object still there. Usage: sdk_net_reconnect.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
build=$2
server=$build/worldsim/server/tolvane-worldsim
client=$build/tests/e2e/sdk_net_reconnect_client
for program in "$server" "$client"; do
  [ -x "$program" ] || { echo "missing $program"; exit 1; }
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

cat >"$tmp/universe.json" <<'EOF'
{
  "citizens": [{"number": 100, "name": "Keeper", "password": "keeper-pass"}],
  "worlds": [{"name": "relay", "size": 8, "caretakers": [100]}]
}
EOF

# start_server PORT LOG: starts the server and leaves its process id in $server_pid.
start_server() {
  "$server" --universe "$tmp/universe.json" --port "$1" --state "$tmp/state.sqlite" >"$2" 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
}

# wait_for FILE PATTERN SECONDS: until a line of FILE matches.
wait_for() {
  local deadline=$((SECONDS + $3))
  until grep -q "$2" "$1" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      echo "timed out waiting for '$2' in $1:"; cat "$1" 2>/dev/null || true; return 1
    fi
    sleep 0.1
  done
}

start_server 0 "$tmp/server1.log"
wait_for "$tmp/server1.log" '^listening on 127\.0\.0\.1:' 10
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$tmp/server1.log" | head -n 1)

timeout 120 "$client" "$port" 100 keeper-pass relay 8 >"$tmp/client.log" 2>&1 &
client_pid=$!
pids+=("$client_pid")
wait_for "$tmp/client.log" '^object-add ' 20

kill -TERM "$server_pid"
wait "$server_pid" || true

# The same port again; the old socket may take a moment to be given up, in which case the new
# server ends at once and is started again.
for attempt in $(seq 1 50); do
  start_server "$port" "$tmp/server2.log"
  deadline=$((SECONDS + 10))
  until grep -q '^listening on' "$tmp/server2.log" || ! kill -0 "$server_pid" 2>/dev/null ||
    [ $SECONDS -ge $deadline ]; do
    sleep 0.1
  done
  grep -q '^listening on' "$tmp/server2.log" && break
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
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
