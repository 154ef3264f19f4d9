#!/usr/bin/env bash
# bench/chat_flood.sh [USERS [RATE [SECONDS]]]: the full chat flood on the real daemon and world
# server (tests/e2e/lib/chat_flood.py): USERS users with terrain rights (default 20) each saying
# RATE "t:" lines a second (default 500) for SECONDS (default 20) while another user asks
# t:version every half second; then SIGTERM. Prints the lines sent, the world's round trip under the
# flood, the ejection delays after passing FloodCommands and the t:version answer latencies (each
# also less one world round trip for every console message the bot sent meanwhile: the bot's own
# share), the bot's turns of 1 ms or more of processor time, the daemon's peak VmRSS and its stop
# time, and fails unless the bot's own share of every ejection and of every answer is within 1 s,
# VmRSS stays under 16 MB and the daemon stops within 10 s (it is killed after 60 s). Builds build/
# first; CHAT_FLOOD_BUILD names another build folder, taken as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CHAT_FLOOD_BUILD:-}
if [ -z "$build" ]; then
  build=$root/build
  "$root/scripts/build" "$build" >/dev/null || { echo "chat flood: the build in $build failed" >&2; exit 2; }
fi
run=$(mktemp -d /tmp/tolvane-flood.XXXXXX)
trap 'rm -rf "$run"' EXIT
python3 -B "$root/tests/e2e/lib/chat_flood.py" --source "$root" --build "$build" --run "$run" \
  --users "${1:-20}" --rate "${2:-500}" --seconds "${3:-20}" --eject-limit 1 --answer-limit 1 \
  --rss-limit 16 --stop-limit 10 --stop-cap 60
