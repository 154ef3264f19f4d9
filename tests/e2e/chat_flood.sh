#!/usr/bin/env bash
# A chat flood against the real daemon and world server (tests/e2e/lib/chat_flood.py): 20 users
# with terrain rights each saying 500 "t:" lines a second for 5 s while another user asks
# t:version every half second. Every flooder is ejected within 2 s of passing FloodCommands, every
# t:version is answered within 2 s, the daemon's VmRSS stays under 16 MB and SIGTERM stops it
# within 10 s. The rate is the one of the full case (bench/chat_flood.sh): a slower flood is one
# the bot keeps up with even when it hands out events without bound, so it would show nothing.
# Under ASan/UBSan the memory bound is not checked, the time limits are three times as long (the
# stop's twice) and each user says 100 lines a second: the sanitizer slows the bot and the world
# server alike, and at the full rate the sanitized bot itself falls seconds behind the world, so
# that run would measure the sanitizer. There the test looks for memory errors on the flood's
# paths; the ordinary build shows the bound. Under valgrind the test is skipped.
# Usage: chat_flood.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
world_programs "$build"

if [ ${#world_run[@]} -ne 0 ]; then
  echo "under valgrind: the chat flood is not run: slowed tenfold or more, the world server and"
  echo "the bot cannot take thousands of lines a second, so its time limits would measure valgrind"
  exit 0
fi

rate=500
limits=(--eject-limit 2 --answer-limit 2 --rss-limit 16 --stop-limit 10 --stop-cap 30)
if grep -q '^TOLVANE_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "under the sanitizers: 100 lines a second each, VmRSS not checked; ejection and answer" \
    "within 6 s, stop within 20 s"
  rate=100
  limits=(--eject-limit 6 --answer-limit 6 --rss-limit 0 --stop-limit 20 --stop-cap 40 --slow 3)
fi

world_begin
mkdir "$tmp/run"
python3 -B "$source_dir/tests/e2e/lib/chat_flood.py" --source "$source_dir" --build "$build" \
  --run "$tmp/run" --users 20 --rate "$rate" --seconds 5 "${limits[@]}"
