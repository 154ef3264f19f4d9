#!/usr/bin/env bash
# tolvane-worldsim as a process: starts on port 0 with a state file, answers a client on
# 127.0.0.1 (login, build, inspection, picture), stops on SIGTERM with exit 0, keeps the build for
# an offline --render, keeps what it answered even when killed outright, and refuses a bad
# universe file with exit 2.
# Usage: worldsim_server.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
bin=$build_dir/worldsim/server/tolvane-worldsim
work=$(mktemp -d)
# Bash unsets a coprocess's SERVER_PID once it has reaped it, so the number is kept here.
server_pid=
trap '[ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

coproc SERVER { exec "$bin" --universe "$source_dir/data/demo-universe.json" --port 0 \
  --state "$work/state.sqlite" --quiet; }
server_pid=$SERVER_PID
read -r -t 10 -u "${SERVER[0]}" first || fail "no first line from the server"
[[ $first =~ ^listening\ on\ 127\.0\.0\.1:([0-9]+)$ ]] || fail "first line was: $first"
port=${BASH_REMATCH[1]}

python3 -B - "$port" "$work/picture.png" "$source_dir/tests/soak" <<'EOF' || fail "client checks"
import base64, sys
sys.path.insert(0, sys.argv[3])
import wire

conn = wire.Conn(int(sys.argv[1]))
call = conn.call

def check(condition, what):
    if not condition:
        sys.exit("not so: " + what)

stats = call("inspect_stats")
check(stats["rc"] == 0 and stats["stats"]["objects"] == 0, "an empty world at first: %s" % stats)
check(call("login", citizen=101, password="wrong")["rc"] == 9, "wrong password refused")
check(call("login", citizen=101, password="builder-demo", name="Builder")["rc"] == 0, "login")
check(call("enter", world="demo")["rc"] == 0, "enter")
built = call("object_load", object=dict(x=3000, y=150, z=-2000, model="terrain.rwx",
                                        description="5"))
check(built["rc"] == 0, "build: %s" % built)
objects = call("inspect_objects", cell_x=3, cell_z=-2)["objects"]
check([o["id"] for o in objects] == [built["object"]["id"]], "the build stands in cell (3, -2)")
check(call("inspect_terrain", cell_x=3, cell_z=-2)["height"] == 0, "terrain untouched")
picture = call("inspect_render")
png = base64.b64decode(picture["png"])
check(png.startswith(b"\x89PNG\r\n\x1a\n"), "the picture is a PNG")
check(call("fault_set", spec="refuse=1")["rc"] == 0, "fault set")
check(call("object_delete", object=dict(id=built["object"]["id"]))["rc"] == 14, "refused")
check(call("fault_set", spec="bogus=1")["rc"] == 13, "a bad spec is refused")
EOF

kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[ "$status" -eq 0 ] || fail "exit status after SIGTERM was $status"

# The build was kept in the state file and shows in the offline picture.
"$bin" --universe "$source_dir/data/demo-universe.json" --state "$work/state.sqlite" --quiet \
  --render "$work/offline.png" || fail "--render"
head -c 8 "$work/offline.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" \
  || fail "--render wrote no PNG"

# Killed outright right after a reply, the server still kept what it answered; numbers handed out
# before (even of a deleted object) are not handed out again after the restart.
start_server() {
  coproc SERVER { exec "$bin" --universe "$source_dir/data/demo-universe.json" \
    --port 0 --state "$work/kill.sqlite" --quiet; }
  server_pid=$SERVER_PID
  read -r -t 10 -u "${SERVER[0]}" first || fail "no first line from the server"
  port=${first##*:}
}
client() {
  python3 -B - "$port" "$source_dir/tests/soak" "$@" <<'EOF2'
import sys
sys.path.insert(0, sys.argv[2])
import wire
conn = wire.Conn(int(sys.argv[1]))
call = conn.call
call("login", citizen=101, password="builder-demo")
call("enter", world="demo")
if sys.argv[3] == "build":
    kept = call("object_load", object=dict(x=1000, z=1000, model="a.rwx"))["object"]["id"]
    gone = call("object_load", object=dict(x=2000, z=1000, model="b.rwx"))["object"]["id"]
    assert call("object_delete", object=dict(id=gone))["rc"] == 0
    print(kept, gone)
else:
    ids = [o["id"] for o in call("inspect_objects", all=True)["objects"]]
    fresh = call("object_load", object=dict(x=3000, z=1000, model="c.rwx"))["object"]["id"]
    print(" ".join(map(str, ids)), fresh)
EOF2
}
start_server
read -r kept gone < <(client build) || fail "build before the kill"
kill -KILL "$server_pid"
wait "$server_pid" || true
server_pid=
start_server
read -r ids fresh < <(client check) || fail "check after the restart"
[ "$ids" = "$kept" ] || fail "after the kill the world held objects [$ids], not [$kept]"
[ "$fresh" -gt "$gone" ] || fail "number $fresh handed out again (had reached $gone)"
kill -TERM "$server_pid"
wait "$server_pid" || fail "second server did not stop cleanly"
server_pid=

# A bad universe file: exit 2 and a message naming the place.
echo '{"citizens":[{"number":1,"name":"A","password":"p"}],"worlds":[{"name":"w","size":"big"}]}' \
  > "$work/bad.json"
status=0
"$bin" --universe "$work/bad.json" 2> "$work/err.txt" || status=$?
[ "$status" -eq 2 ] || fail "bad universe exit status $status"
grep -q "worlds\[0\].size" "$work/err.txt" || fail "message: $(cat "$work/err.txt")"

echo "worldsim_server: 1 passed, 0 failed"
