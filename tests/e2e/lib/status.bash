# Shared steps of the status server's end-to-end scripts, sourced after world.bash.
# Owns $status_port, $status_url and $session_pid (the scripted session of status_session.py, fed
# by the descriptor in $session_in: closing it lets the avatars leave).

# status_free_port: a TCP port on 127.0.0.1 that nothing listened on a moment ago.
status_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# status_daemon_start RUN TOKEN [NAME=VALUE...]: a run folder for the daemon with the status
# server on a free port (and the token, when not empty), the daemon started in it and in the
# world; sets $daemon_pid, $status_port and $status_url. With $status_debug set, that debug
# category is on.
status_daemon_start() {
  local run=$1 token=$2
  shift 2
  world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo WarnTime=600 DisableTime=1200 "$@"
  status_port=$(status_free_port)
  sed -i "s|</XmlConfigFile>|<section name=\"Status\"><param type=\"integer\" name=\"StatusPort\">$status_port</param><param type=\"string\" name=\"StatusToken\">$token</param></section></XmlConfigFile>|" \
    "$run/tolvane.xml"
  [ -z "${status_debug:-}" ] || world_debug_on "$run/tolvane.xml" "$status_debug"
  status_url=http://127.0.0.1:$status_port
  (cd "$run" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") >"$tmp/daemon.out" 2>&1 ||
    fail "the daemon did not start"
  grep -q "Status server on 127.0.0.1:$status_port" "$tmp/daemon.out" ||
    fail "the daemon did not say where the status server listens"
  world_wait_until 10 "tolvane2.pid" grep -qx '[0-9][0-9]*' "$run/tolvane2.pid"
  daemon_pid=$(cat "$run/tolvane2.pid")
  world_wait_until 20 "/healthz to answer 200" status_code_is 200 /healthz "$token"
}

# status_code_is CODE PATH [TOKEN]: a GET of PATH (with the token as a bearer) answers CODE.
status_code_is() {
  [ "$(status_code "$2" "${3:-}")" = "$1" ]
}

# status_code PATH [TOKEN]: the status code of a GET of PATH; 000 when nothing answers.
status_code() {
  python3 - "$status_url$1" "${2:-}" <<'PY'
import sys, urllib.error, urllib.request
request = urllib.request.Request(sys.argv[1])
if sys.argv[2]:
    request.add_header("Authorization", "Bearer " + sys.argv[2])
try:
    print(urllib.request.urlopen(request, timeout=10).status)
except urllib.error.HTTPError as e:
    print(e.code)
except OSError:
    print("000")
PY
}

# status_session MARKERS hold|finish: starts the scripted session and waits for it to be ready.
status_session() {
  local fifo=$tmp/session.fifo
  rm -f "$fifo"
  mkfifo "$fifo"
  python3 -B "$source_dir/tests/e2e/lib/status_session.py" "$port" "$source_dir" "$1" "$2" \
    <"$fifo" >"$tmp/session.out" 2>&1 &
  session_pid=$!
  world_track "$session_pid"
  exec {session_in}>"$fifo"
  world_wait_until 120 "the scripted session" status_session_ready
}

status_session_ready() {
  world_has "$tmp/session.out" '^ready$' && return 0
  world_gone "$session_pid" && fail "the scripted session ended: $(cat "$tmp/session.out")"
  return 1
}

# status_session_end: the avatars leave.
status_session_end() {
  exec {session_in}>&-
  wait "$session_pid" || fail "the scripted session failed: $(cat "$tmp/session.out")"
  world_untrack "$session_pid"
}
