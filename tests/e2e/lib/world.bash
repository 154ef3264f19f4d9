# Shared helpers for the end-to-end scripts and scripts/demo, sourced after `set -euo pipefail`.
# Owns: the list of processes started here (ended on exit by world_cleanup), the temporary folder
# $tmp made by world_begin (removed on exit), $server_pid and $port of the last world server.
# The caller sets $server to the tolvane-worldsim program (world_programs sets all three). Failures
# go through fail(), which shows the logs named to world_begin_daemon; a script may define it again
# after sourcing this file.

world_data=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../data" && pwd)
world_pids=()
world_tmp=
world_logs=()
server_pid=
port=
# TOLVANE_VALGRIND (scripts/test --valgrind): the command the programs started here run under.
world_run=(${TOLVANE_VALGRIND:-})

fail() {
  echo "FAILED: $*"
  local pattern f
  for pattern in "${world_logs[@]}"; do
    for f in "$tmp"/$pattern; do
      [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
    done
  done
  exit 1
}

# world_time SECONDS: a time limit for a program started here or a wait on one; ten times as long
# under valgrind, which runs them that much slower.
world_time() {
  if [ ${#world_run[@]} -eq 0 ]; then echo "$1"; else echo $(($1 * 10)); fi
}

# world_unchecked WHAT: under valgrind, says that WHAT is not checked and succeeds: there the
# process's executable and title are valgrind's own.
world_unchecked() {
  [ ${#world_run[@]} -ne 0 ] || return 1
  echo "under valgrind: $1 not checked"
}

# world_runs PID PROGRAM: process PID runs PROGRAM (under valgrind, names it on its command line).
world_runs() {
  if [ ${#world_run[@]} -eq 0 ]; then
    [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$(readlink -f "$2")" ]
  else
    tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | grep -qxF -- "$2"
  fi
}

# world_require PROGRAM...: every program is built.
world_require() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "missing $program"; exit 1; }
  done
}

# world_programs BUILD: $daemon, $server and $user are the programs of that build folder, all built.
world_programs() {
  daemon=$1/tolvane
  server=$1/worldsim/server/tolvane-worldsim
  user=$1/user/tolvane-user
  world_require "$daemon" "$server" "$user"
}

# world_cleanup: ends the processes still tracked, waits for them and removes $tmp if made here.
world_cleanup() {
  local pid
  for pid in "${world_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -z "$world_tmp" ] || rm -rf "$world_tmp"
}

# world_begin: makes $tmp and has world_cleanup run on exit.
world_begin() {
  world_tmp=$(mktemp -d)
  tmp=$world_tmp
  trap world_cleanup EXIT
}

# world_begin_daemon LOG...: world_begin for a script that runs the daemon and keeps its PID in
# $daemon_pid: that daemon is killed on exit too (it leads a process group of its own, which
# world_cleanup does not reach), and a failure shows each LOG (a path below $tmp, globs allowed)
# that exists by then.
world_begin_daemon() {
  world_begin
  daemon_pid=
  world_logs=("$@")
  trap world_daemon_cleanup EXIT
}

world_daemon_cleanup() {
  [ -n "$daemon_pid" ] && kill -KILL "$daemon_pid" 2>/dev/null || true
  world_cleanup
}

# world_track PID: a process for world_cleanup to end.
world_track() { world_pids+=("$1"); }

# world_untrack PID: a process already ended and waited for, whose number may come back.
world_untrack() {
  local pid kept=()
  for pid in "${world_pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  world_pids=("${kept[@]}")
}

# world_wait_until SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; fails after SECONDS.
world_wait_until() {
  local deadline=$((SECONDS + $(world_time "$1"))) what=$2
  shift 2
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
    sleep 0.1
  done
}

# world_has FILE PATTERN: a line of FILE matches (a missing file matches nothing).
world_has() { grep -q -- "$2" "$1" 2>/dev/null; }

# world_wait_for FILE PATTERN SECONDS: until a line of FILE matches; shows FILE when it does not.
world_wait_for() {
  local deadline=$((SECONDS + $(world_time "$3")))
  until world_has "$1" "$2"; do
    if [ $SECONDS -ge $deadline ]; then
      echo "--- $1"; cat "$1" 2>/dev/null || true
      fail "no '$2' in $1 within $3 s"
    fi
    sleep 0.1
  done
}

# world_gone PID: the process has ended.
world_gone() { ! kill -0 "$1" 2>/dev/null; }

# world_server_try LOG ARG...: starts $server with ARG... (which name the port), output to LOG,
# and waits up to 10 s (world_time) for it to listen. Then sets $server_pid and $port; a server that ended or
# did not listen in time is ended and the status is 1.
world_server_try() {
  local log=$1
  shift
  "${world_run[@]}" "$server" "$@" >"$log" 2>&1 &
  server_pid=$!
  world_track "$server_pid"
  local deadline=$((SECONDS + $(world_time 10)))
  until world_has "$log" '^listening on 127\.0\.0\.1:' || world_gone "$server_pid" ||
    [ $SECONDS -ge $deadline ]; do
    sleep 0.1
  done
  if ! world_has "$log" '^listening on 127\.0\.0\.1:'; then
    world_server_stop
    return 1
  fi
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log" | head -n 1)
}

# world_server_start LOG ARG...: world_server_try, failing when the server does not listen.
world_server_start() {
  world_server_try "$@" || fail "world server did not start: $(cat "$1")"
}

# world_server_stop: ends the last world server started and waits for it.
world_server_stop() {
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  world_untrack "$server_pid"
  server_pid=
}

# world_run_dir RUN PORT [NAME=VALUE...]: a run directory for the daemon: the language file and
# the settings from data/ with UniPort set to PORT and each Login or World parameter NAME to VALUE.
world_run_dir() {
  local run=$1 setting
  local edits=(-e "s|\(name=\"UniPort\">\)[0-9]*<|\1$2<|")
  shift 2
  for setting in "$@"; do
    edits+=(-e "s|\(name=\"${setting%%=*}\">\)[^<]*<|\1${setting#*=}<|")
  done
  mkdir "$run"
  cp "$world_data/english.xml" "$run/"
  sed "${edits[@]}" "$world_data/tolvane.xml" >"$run/tolvane.xml"
}

# world_debug_on SETTINGS CATEGORY: switches a debug category on in a settings file.
world_debug_on() {
  sed -i "s|</XmlConfigFile>|<section name=\"Debug\"><param type=\"bool\" name=\"$2\">true</param></section></XmlConfigFile>|" \
    "$1"
}
