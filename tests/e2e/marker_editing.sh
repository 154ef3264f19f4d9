#!/usr/bin/env bash
# Marker editing with real processes: the daemon with AlwaysEnableTerrain on, tolvane-worldsim
# and an avatar. A marker built on a corner sets the corner's terrain; one dropped off its corner
# is moved onto the nearest corner and the terrain follows it; a turned one is set straight; a
# second marker on a corner replaces the first; a deleted one resets its corner to DefaultHeight.
# After each step the world server's objects and terrain are checked, within a deadline.
# Usage: marker_editing.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"
world_begin_daemon server.log run/log.txt run/debug.log '*.out'

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0
run=$tmp/run
world_run_dir "$run" "$port" PrivilegePassword=tolvane-demo AlwaysEnableTerrain=true \
  DefaultHeight=-10
world_debug_on "$run/tolvane.xml" Cache
(cd "$run" && timeout "$(world_time 20)" "${world_run[@]}" "$daemon") >"$tmp/daemon.out" 2>&1 || fail "the daemon did not start"
world_wait_until 10 "tolvane2.pid" grep -qx '[0-9][0-9]*' "$run/tolvane2.pid"
daemon_pid=$(cat "$run/tolvane2.pid")
world_wait_until 10 "the bot's login" grep -q 'login citizen 100' "$tmp/server.log"

# builder NAME: Builder runs $tmp/NAME.txt; a failed expectation fails the test with what it saw.
builder() {
  timeout "$(world_time 60)" "${world_run[@]}" "$user" --port "$port" --citizen 101 --password builder-demo --name Builder \
    --world demo --script "$tmp/$1.txt" >"$tmp/$1.out" 2>&1 || fail "step $1"
}

# Each step's avatar enters anew: the bot enables it as it comes (it is told so), then it edits.
cat >"$tmp/corner.txt" <<'EOF'
expect console terrain editing is on for everyone 10
build a terrain.rwx 2000 150 3000 5
expect markers 2 3 1 visible 10
expect terrain 2 3 150 5 10
quit
EOF
builder corner

# 400 cm east of corner (4, 3), in cell (3, 3): changed onto the corner, and the terrain follows
# the changed marker with its texture and rotation (7 | 0x4000).
cat >"$tmp/off_corner.txt" <<'EOF'
expect console terrain editing is on for everyone 10
build b terrain.rwx 3600 220 3000 7,90
expect markers 4 3 1 10
expect markers 3 3 0
expect terrain 4 3 220 16391 10
quit
EOF
builder off_corner

# A turned marker (tolvane-user builds only upright ones): built through the protocol, then
# polled until it stands straight on its corner with its terrain set.
python3 -B - "$port" "$source_dir/tests/soak" <<'EOF' || fail "the turned marker"
import sys, time
sys.path.insert(0, sys.argv[2])
import wire

conn, session = wire.login(int(sys.argv[1]), 102, "editor-demo", "Editor", "demo", 0, 0)
# The bot enables the avatar as it enters, and says so; the build must come after.
deadline = time.time() + 10
while not any("terrain editing is on for everyone" in r["text"]
              for r in conn.call("inspect_received", world="demo", session=session)["received"]):
    if time.time() > deadline:
        sys.exit("the bot never said that editing is on")
    time.sleep(0.05)
built = conn.call("object_load", object=dict(x=6000, y=330, z=3000, yaw=900, tilt=50,
                                             model="terrain.rwx", description="9"))
assert built["rc"] == 0, built
deadline = time.time() + 10
while True:
    objects = [o for o in conn.call("inspect_objects", cell_x=6, cell_z=3)["objects"]
               if o["model"] == "terrain.rwx"]
    terrain = conn.call("inspect_terrain", cell_x=6, cell_z=3)
    straight = len(objects) == 1 and all(objects[0].get(k, 0) == 0 for k in ("yaw", "tilt", "roll"))
    if straight and terrain["height"] == 330 and terrain["texture"] == 9:
        break
    if time.time() > deadline:
        sys.exit("saw %s and terrain %s" % (objects, terrain))
    time.sleep(0.1)
EOF

# A second marker on corner (2, 3) is newer and takes the corner: the first is deleted and the
# terrain is the second's. Then deleting it resets the corner to DefaultHeight with texture 0.
cat >"$tmp/replace.txt" <<'EOF'
expect console terrain editing is on for everyone 10
build c terrain.rwx 2000 400 3000 12
expect terrain 2 3 400 12 10
expect markers 2 3 1 10
delete c
expect markers 2 3 0 10
expect terrain 2 3 -10 0 10
quit
EOF
builder replace

# The other corners kept what they had.
cat >"$tmp/after.txt" <<'EOF'
expect markers 4 3 1 visible
expect terrain 4 3 220 16391
expect terrain 6 3 330 9
quit
EOF
builder after

kill -TERM "$daemon_pid"
world_wait_until 30 "the daemon to stop" world_gone "$daemon_pid"
daemon_pid=
echo "marker_editing: ok"
