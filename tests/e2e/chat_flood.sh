#!/usr/bin/env bash
# A chat flood against the real daemon and world server (tests/e2e/lib/chat_flood.py): 20 users
# with terrain rights each saying 500 "t:" lines a second for 5 s while another user asks
# t:version every half second. Every flooder hears the flood message, then nothing more from the
# bot, then its ejection; every t:version is answered; the daemon's VmRSS stays under 16 MB and
# SIGTERM stops it within 10 s. The bot sends its console messages one at a time, each waiting for
# the world's verdict, so an ejection or an answer waits behind the messages queued before it, and
# the world, busy with the flood, takes a round trip for each: how long depends on the machine
# (twice as long on one half as fast, longer still when the suite runs alongside). So the limit of
# 2 s for the ejection after passing FloodCommands, and for each answer, is the bot's own share:
# beyond one round trip of the world (measured meanwhile by a client asking one question at a
# time) for each console message the bot got out in that time. The rate is the one of the full case
# (bench/chat_flood.sh): a slower flood is one the bot keeps up with even when it hands out events
# without bound, so it would show nothing.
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
  echo "under the sanitizers: 100 lines a second each, VmRSS not checked; the bot's own share of" \
    "ejection and answer within 6 s, stop within 20 s"
  rate=100
  limits=(--eject-limit 6 --answer-limit 6 --rss-limit 0 --stop-limit 20 --stop-cap 40 --slow 3)
fi

world_begin
mkdir "$tmp/run"
python3 -B "$source_dir/tests/e2e/lib/chat_flood.py" --source "$source_dir" --build "$build" \
  --run "$tmp/run" --users 20 --rate "$rate" --seconds 5 "${limits[@]}"
