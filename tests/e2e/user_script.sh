#!/usr/bin/env bash
# tolvane-user scripts against tolvane-worldsim: building, moving and deleting markers checked
# with "expect markers", a corner set by the universe file checked with "expect terrain", both
# with and without a time limit; a failed expectation ends the script with status 1 within its
# limit and says on standard error what it saw; an unknown action lists the actions; other
# avatars (a tourist, a citizen under another's privileges) are shown as they enter; a console
# message sent to the avatar satisfies "expect console"; a refused login is named in words, and
# so is a connection the world server drops.
# Usage: user_script.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
build=$2
server=$build/worldsim/server/tolvane-worldsim
user=$build/user/tolvane-user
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
  timeout "$(world_time "$3")" "${world_run[@]}" "$user" --port "$port" --citizen 101 --password builder-pass --name Builder \
    --world yard --script "$1" >"$2" 2>&1 || status=$?
  cat "$2"
}

# Two avatars already there when the builder comes: a tourist and Editor acting as Builder.
echo "wait 60" >"$tmp/idle.txt"
timeout "$(world_time 70)" "${world_run[@]}" "$user" --port "$port" --tourist --name Guest --world yard --script "$tmp/idle.txt" \
  >"$tmp/tourist.log" 2>&1 &
world_track $!
timeout "$(world_time 70)" "${world_run[@]}" "$user" --port "$port" --citizen 102 --password editor-pass --name Editor --world yard \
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
expect terrain 1 -1 250 any 5
expect terrain 1 -1 250 16387 5
# two markers on corner (2, 3), one of them hidden
build a terrain.rwx 2000 100 3000 5
build b terrain.rwx 2000 0 3000 7 create visible no
build tree tree1.rwx 2500 0 3500
expect markers 2 3 2
expect markers 2 3 1 visible
expect markers 2 3 1 hidden 5
expect markers 2 3 2 any 5
# moving a to the next cell along X
change a 4000 100 3000 9
expect markers 2 3 1
expect markers 4 3 1 visible
expect markers 4 3 1 5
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
timeout "$(world_time 30)" "${world_run[@]}" "$user" --port "$port" --tourist --name Listener --world yard \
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

# builder_quick SCRIPT LOG: builder, with standard error apart in LOG.err; fails unless the script
# ended with status 1 within 8 s, well inside the 10 s an expectation waits by default.
builder_quick() {
  local started=$SECONDS
  status=0
  timeout "$(world_time 30)" "${world_run[@]}" "$user" --port "$port" --citizen 101 --password builder-pass --name Builder \
    --world yard --script "$1" >"$2" 2>"$2.err" || status=$?
  cat "$2" "$2.err"
  [ "$status" -eq 1 ] || fail "$1 ended with status $status, not 1"
  [ $((SECONDS - started)) -lt 8 ] || fail "$1 did not keep to its time limit"
}

# Failing expectations: status 1 within their limits, naming the line and what was there.
printf 'build m terrain.rwx 0 0 0\nexpect markers 0 0 1 hidden 0.5\nsay not reached\n' >"$tmp/fail.txt"
builder_quick "$tmp/fail.txt" "$tmp/fail.log"
grep -q '^FAILED: expect markers 0 0 1 hidden 0.5$' "$tmp/fail.log.err" ||
  fail "failure not named on standard error"
grep -q '0 such markers' "$tmp/fail.log.err" || fail "failure does not say what it saw"
printf 'expect terrain 1 -1 999 any 0.5\n' >"$tmp/terrain.txt"
builder_quick "$tmp/terrain.txt" "$tmp/terrain.log"
grep -q 'saw: height 250 texture 16387' "$tmp/terrain.log.err" || fail "terrain failure not shown"

# Numbers are decimal (a leading 0 is not octal) and waits must be real durations.
printf 'build n terrain.rwx 03000 0 0\nexpect markers 3 0 1 2\nwait nan\n' >"$tmp/numbers.txt"
builder_quick "$tmp/numbers.txt" "$tmp/numbers.log"
grep -q '^FAILED: wait nan' "$tmp/numbers.log.err" || fail "\"wait nan\" not refused"
grep -q 'the form is wait SECONDS' "$tmp/numbers.log.err" || fail "\"wait nan\" not shown its form"
if grep -q 'not reached' "$tmp/tourist.log"; then fail "script went on after a failure"; fi

# An unknown action lists every action.
printf 'fly 1 2\n' >"$tmp/unknown.txt"
builder_quick "$tmp/unknown.txt" "$tmp/unknown.log"
for form in 'say TEXT' 'build NAME MODEL X Y Z' 'expect terrain X Z HEIGHT' 'expect markers X Z COUNT'; do
  grep -q "^    $form" "$tmp/unknown.log.err" || fail "unknown action: \"$form\" not listed"
done

# The command line: --help is no error; a refused login goes to standard error, in words.
"${world_run[@]}" "$user" --help >"$tmp/help.out" || fail "--help ended with status $?"
grep -q '^usage: tolvane-user' "$tmp/help.out" || fail "--help shows no usage"
status=0
"${world_run[@]}" "$user" --port "$port" --citizen 101 --password wrong --name Builder --script "$tmp/idle.txt" \
  >"$tmp/login.out" 2>"$tmp/login.err" || status=$?
[ "$status" -eq 2 ] || fail "refused login ended with status $status, not 2"
[ ! -s "$tmp/login.out" ] || fail "refused login wrote to standard output: $(cat "$tmp/login.out")"
grep -q '^login failed: reason 9 (the privilege password is wrong)' "$tmp/login.err" ||
  fail "refused login not in words: $(cat "$tmp/login.err")"

# The world server goes away under a waiting script: the loss is said in words.
printf 'wait 30\nsay not reached\n' >"$tmp/lost.txt"
timeout "$(world_time 40)" "${world_run[@]}" "$user" --port "$port" --tourist --name Stayer --world yard --script "$tmp/lost.txt" \
  >"$tmp/lost.log" 2>"$tmp/lost.err" &
stayer=$!
world_track "$stayer"
world_wait_for "$tmp/lost.log" '^session ' 10
world_server_stop
status=0
wait "$stayer" || status=$?
[ "$status" -eq 1 ] || fail "a lost connection ended the script with status $status, not 1"
grep -q '^  the connection to the world server was lost$' "$tmp/lost.err" ||
  fail "lost connection not in words: $(cat "$tmp/lost.err")"
echo "user_script: ok"
