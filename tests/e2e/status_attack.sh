#!/usr/bin/env bash
# The status server attacked while users edit (tests/e2e/lib/status_attack.py: 200 slow
# connections, a 1 MB header, malformed requests, paths with ".."): the bot keeps answering its
# users, its figures stay what the users made them, and no turn of the attack takes 60 ms or
# more of processor time (from the debug log's Turn lines, which name every turn of 1 ms or more).
# Usage: status_attack.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
source "$source_dir/tests/e2e/lib/status.bash"
world_programs "$build"
world_begin_daemon server.log 'run*/log.txt' '*.out'

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0
status_debug=Turn status_daemon_start "$tmp/run" "" LearnWorld=false
status_session 24 finish
# Only the attack's turns count.
: >"$tmp/run/debug.log"
python3 -B "$source_dir/tests/e2e/lib/status_attack.py" "$status_port" "$port" "$source_dir" \
  "$(world_time 12)" >"$tmp/attack.out" 2>&1 || fail "the attack: $(cat "$tmp/attack.out")"
if ! world_unchecked "the turns' length"; then
  longest=$(sed -n 's/.*Turn \([0-9.]*\) ms.*/\1/p' "$tmp/run/debug.log" | sort -g | tail -n 1)
  echo "longest turn during the attack: ${longest:-under 1} ms"
  [ -z "$longest" ] || awk -v t="$longest" 'BEGIN { exit !(t < 60) }' ||
    fail "a turn took $longest ms during the attack"
fi
status_session_end
echo "attack: users answered, figures kept, turns short"
