#!/usr/bin/env bash
# The chat commands with real processes: the daemon, tolvane-worldsim and tolvane-user avatars.
# Builder switches terrain editing on, builds markers, seeds one where it stands, hides and
# shows them, gives them a new texture and deletes two more by clicking them; after each step
# the world server's objects and terrain are checked, and Builder must have been told that the
# job is finished. A marker outside the commands' reach keeps what it had. Visitor, who has no
# terrain rights, gets no answer at all while RightsNotify is off; with it on (a second daemon),
# Visitor and Editor acting under Visitor's privileges are told why they are refused.
# Usage: chat_commands.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log 'run*/log.txt' '*.out'

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0

# daemon_start RUN RIGHTSNOTIFY: the daemon in a new run folder; it returns once in the world.
# The inactivity timers are long, so a slow run is never timed out between two steps.
daemon_start() {
  world_run_dir "$1" "$port" PrivilegePassword=tolvane-demo RightsNotify="$2" \
    WarnTime=600 DisableTime=1200 DefaultHeight=-10
  (cd "$1" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") >"$tmp/daemon.out" 2>&1 ||
    fail "the daemon did not start"
  world_wait_until 10 "tolvane2.pid" grep -qx '[0-9][0-9]*' "$1/tolvane2.pid"
  daemon_pid=$(cat "$1/tolvane2.pid")
}

daemon_stop() {
  kill -TERM "$daemon_pid"
  world_wait_until 30 "the daemon to stop" world_gone "$daemon_pid"
  daemon_pid=
}

# avatar_run STEP CITIZEN PASSWORD NAME [OPTION...]: that avatar, at 0,275,0, runs $tmp/STEP.txt;
# the status is tolvane-user's.
avatar_run() {
  local step=$1 citizen=$2 password=$3 name=$4
  shift 4
  timeout "$(world_time 60)" "${world_run[@]}" "$user" --port "$port" --citizen "$citizen" \
    --password "$password" --name "$name" --world demo --at 0,275,0 "$@" \
    --script "$tmp/$step.txt" >"$tmp/$step.out" 2>&1
}

# avatar STEP ...: avatar_run, failing the test when the script fails.
avatar() { avatar_run "$@" || fail "step $1"; }

# unanswered STEP ...: the script ends on an expectation of any console message from the bot,
# which must fail having seen none.
unanswered() {
  local status=0
  avatar_run "$@" || status=$?
  [ "$status" -eq 1 ] && grep -q 'saw: no console message' "$tmp/$1.out" ||
    fail "step $1: the bot answered, or the script failed otherwise (status $status)"
}

# The first daemon: RightsNotify off.
daemon_start "$tmp/run" false

# Builder stands at 0,275,0: the bulk commands reach cells -2..2 across and -2..1 deep. The corner
# (0, 0) is made known and empty by a marker built and deleted there, so the seed needs no query.
cat >"$tmp/begin.txt" <<'EOF'
expect console "Terrain features are online. Say t:begin to start editing." 10
say t:begin
expect console "Terrain editing is on." 10
build a terrain.rwx 1000 150 0 5
build b terrain.rwx -2000 -120 1000 7,90
build c terrain.rwx 2000 80 -2000 3
build far terrain.rwx 5000 60 5000 4
expect terrain 1 0 150 5 10
expect terrain -2 1 -120 16391 10
expect terrain 2 -2 80 3 10
expect terrain 5 5 60 4 10
build s terrain.rwx 0 40 0 9
expect terrain 0 0 40 9 10
delete s
expect terrain 0 0 -10 0 10
say t:seed
expect console "New marker seeded at 0N 0W" 10
expect markers 0 0 1 visible 10
expect terrain 0 0 275 0 10
say t:hide
expect console "4 marker(s) will be changed." 10
expect console "Finished: the markers are now shown or hidden as you asked." 10
expect markers 1 0 1 hidden
expect markers -2 1 1 hidden
expect markers 2 -2 1 hidden
expect markers 0 0 1 hidden
expect markers 5 5 1 visible
expect terrain 1 0 150 5
say t:show
expect console "4 marker(s) will be changed." 10
expect console "Finished: the markers are now shown or hidden as you asked." 10
expect markers 1 0 1 visible
expect markers -2 1 1 visible
expect markers 2 -2 1 visible
expect markers 0 0 1 visible
say t:texture 12,180
expect console "4 marker(s) will be changed." 10
expect console "Finished: the markers now have their new texture." 10
expect terrain 1 0 150 32780
expect terrain -2 1 -120 32780
expect terrain 2 -2 80 32780
expect terrain 0 0 275 32780
expect terrain 5 5 60 4
build d1 terrain.rwx -1000 210 -1000 6
build d2 terrain.rwx 3000 190 2000 8
expect terrain -1 -1 210 6 10
expect terrain 3 2 190 8 10
say t:clickmode delete
expect console "Your click mode is now delete" 10
click d1
expect console "Marker deleted at 1S 1E" 10
expect console "Finished: the markers have been deleted." 10
expect markers -1 -1 0 10
expect terrain -1 -1 -10 0 10
click d2
expect console "Marker deleted at 2N 3W" 10
expect console "Finished: the markers have been deleted." 10
expect markers 3 2 0 10
expect terrain 3 2 -10 0 10
expect markers 1 0 1 visible
expect terrain 5 5 60 4
say t:end
expect console "Terrain editing is off." 10
quit
EOF
avatar begin 101 builder-demo Builder

log=$tmp/run/log.txt
for entry in "Enables terrain" "Seeds at 0N 0W" "Hides 4 cells" "Shows 4 cells" \
  "Deletes by click at 1S 1E" "Deletes by click at 2N 3W" "Disables terrain"; do
  grep -q "Builder  *$entry" "$log" || fail "no '$entry' by Builder in the action log"
done

# Visitor has no terrain right: its command lines, known or not, are ignored without a word.
cat >"$tmp/visitor_quiet.txt" <<EOF
say t:begin
say t:hide
say t:frobnicate
expect console Tolvane: $(world_time 2)
EOF
unanswered visitor_quiet 103 visitor-demo Visitor
daemon_stop

# The second daemon: RightsNotify on. Refusals name the world, and the privileges when they are
# someone else's; a user is told once a flood period, and a refused begin enables nothing, so the
# next command is refused too (whether it is answered depends on where the period stands).
daemon_start "$tmp/run2" true
cat >"$tmp/visitor_told.txt" <<'EOF'
say t:begin
expect console "You do not have terrain rights in demo." 10
say t:hide
quit
EOF
avatar visitor_told 103 visitor-demo Visitor
cat >"$tmp/privileges_told.txt" <<'EOF'
say t:begin
expect console "You are using the privileges of cit#103, who does not have terrain rights in demo." 10
quit
EOF
avatar privileges_told 102 editor-demo Editor --privilege 103 --privilege-password visitor-demo
if grep -q 'Terrain editing is on' "$tmp/visitor_told.out" "$tmp/privileges_told.out"; then
  fail "a user without terrain rights had terrain editing switched on"
fi
daemon_stop
echo "chat_commands: ok"
