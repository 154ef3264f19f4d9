#!/usr/bin/env bash
# tolvane-user scripts against tolvane-worldsim: building, moving and deleting markers checked
# with "expect markers", a corner set by the universe file checked with "expect terrain"; a failed
# expectation ends the script with status 1 and says what it saw; other avatars (a tourist, a
# citizen under another's privileges) are shown as they enter; a console message sent to the
# avatar satisfies "expect console".
# Usage: user_script.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
build=$2
server=$build/worldsim/server/tolvane-worldsim
user=$build/worldsim/user/tolvane-user
source "$1/tests/e2e/lib/world.bash"
world_require "$server" "$user"
world_begin

cat >"$tmp/universe.json" <<'EOF'
{
  "citizens": [
    {"number": 100, "name": "Keeper", "password": "keeper-pass"},
    {"number": 101, "name": "Builder", "password": "builder-pass"},
    {"number": 102, "name": "Editor", "password": "editor-pass"}
  ],
  "worlds": [{"name": "yard", "size": 16, "caretakers": [100],
              "rights": [{"citizen": 101, "rights": [50, 51, 68]}],
              "terrain": [{"cell_x": 1, "cell_z": -1, "height": 250, "texture": 16387}]}]
}
EOF

world_server_start "$tmp/server.log" --universe "$tmp/universe.json" --port 0

# builder SCRIPT LOG SECONDS: Builder runs SCRIPT; its output is shown and its exit status is
# left in $status.
builder() {
  status=0
  timeout "$3" "$user" --port "$port" --citizen 101 --password builder-pass --name Builder \
    --world yard --script "$1" >"$2" 2>&1 || status=$?
  cat "$2"
}

# Two avatars already there when the builder comes: a tourist and Editor acting as Builder.
echo "wait 60" >"$tmp/idle.txt"
timeout 70 "$user" --port "$port" --tourist --name Guest --world yard --script "$tmp/idle.txt" \
  >"$tmp/tourist.log" 2>&1 &
world_track $!
timeout 70 "$user" --port "$port" --citizen 102 --password editor-pass --name Editor --world yard \
  --privilege 101 --privilege-password builder-pass --at 1000,0,1000 --script "$tmp/idle.txt" \
  >"$tmp/editor.log" 2>&1 &
world_track $!
world_wait_for "$tmp/tourist.log" '^session ' 10
world_wait_for "$tmp/editor.log" '^session ' 10

cat >"$tmp/markers.txt" <<'EOF'
# the corner the universe file set, with and without its texture word (hexadecimal or decimal)
expect terrain 1 -1 250
expect terrain 1 -1 250 0x4003
expect terrain 1 -1 250 16387
# two markers on corner (2, 3), one of them hidden
build a terrain.rwx 2000 100 3000 5
build b terrain.rwx 2000 0 3000 7 create visible no
build tree tree1.rwx 2500 0 3500
expect markers 2 3 2
expect markers 2 3 1 visible
expect markers 2 3 1 hidden
# moving a to the next cell along X
change a 4000 100 3000 9
expect markers 2 3 1
expect markers 4 3 1 visible
delete b
expect markers 2 3 0
delete a
expect markers 4 3 0
move 4000 0 3000
say all done
quit
EOF
builder "$tmp/markers.txt" "$tmp/builder.log" 60
[ "$status" -eq 0 ] || { echo "marker script failed with status $status"; exit 1; }
grep -q '^avatar add [0-9]* "Guest" .* citizen 0 ' "$tmp/builder.log" ||
  { echo "tourist not shown in quotes with citizen 0"; exit 1; }
grep -q '^avatar add [0-9]* Editor .* citizen 102 privilege 101$' "$tmp/builder.log" ||
  { echo "privileged avatar not shown with its privilege citizen"; exit 1; }
world_wait_for "$tmp/tourist.log" '^chat Builder: all done$' 10

# A console message sent to the avatar while its script waits for it (plain protocol lines).
printf 'expect console terrain ready 10\n' >"$tmp/console.txt"
timeout 30 "$user" --port "$port" --tourist --name Listener --world yard \
  --script "$tmp/console.txt" >"$tmp/console.log" 2>&1 &
listener=$!
world_track "$listener"
world_wait_for "$tmp/console.log" '^session ' 10
session=$(sed -n 's/^session \([0-9]*\)$/\1/p' "$tmp/console.log")
console='{"op":"console_message","id":3,"session":'$session',"message":"the terrain ready now"}'
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf '%s\n' '{"op":"login","id":1,"citizen":100,"password":"keeper-pass","name":"Keeper"}' \
  '{"op":"enter","id":2,"world":"yard"}' "$console" >&3
answered=no
while read -t 5 -r reply <&3; do
  case $reply in *'"id":3'*) answered=$reply; break ;; esac
done
exec 3>&-
case $answered in *'"rc":0'*) ;; *) echo "console message not accepted: $answered"; exit 1 ;; esac
status=0
wait "$listener" || status=$?
cat "$tmp/console.log"
[ "$status" -eq 0 ] || { echo "console expectation failed with status $status"; exit 1; }

# A failing expectation: status 1, naming the line and what was there.
printf 'build m terrain.rwx 0 0 0\nexpect markers 0 0 1 hidden\nsay not reached\n' >"$tmp/fail.txt"
builder "$tmp/fail.txt" "$tmp/fail.log" 30
[ "$status" -eq 1 ] || { echo "failing script ended with status $status, not 1"; exit 1; }
grep -q '^FAILED: expect markers 0 0 1 hidden' "$tmp/fail.log" ||
  { echo "failure not named"; exit 1; }
grep -q '0 such markers' "$tmp/fail.log" || { echo "failure does not say what it saw"; exit 1; }

# Numbers are decimal (a leading 0 is not octal) and waits must be real durations.
printf 'build n terrain.rwx 03000 0 0\nexpect markers 3 0 1\nwait nan\n' >"$tmp/numbers.txt"
builder "$tmp/numbers.txt" "$tmp/numbers.log" 30
[ "$status" -eq 1 ] || { echo "script with \"wait nan\" ended with status $status, not 1"; exit 1; }
grep -q '^FAILED: wait nan' "$tmp/numbers.log" || { echo "\"wait nan\" not refused"; exit 1; }
if grep -q 'not reached' "$tmp/tourist.log"; then echo "script went on after a failure"; exit 1; fi
echo "user_script: ok"
