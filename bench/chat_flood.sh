#!/usr/bin/env bash
# bench/chat_flood.sh [USERS [RATE [SECONDS]]]: the full chat flood on the real daemon and world
# server (tests/e2e/lib/chat_flood.py): USERS users with terrain rights (default 20) each saying
# RATE "t:" lines a second (default 500) for SECONDS (default 20) while another user asks
# t:version every half second; then SIGTERM. Prints the lines sent, the ejection delays after
# passing FloodCommands, the t:version answer latencies, the daemon's peak VmRSS and its stop
# time, and fails unless every flooder is ejected within 1 s, every t:version answered within 1 s,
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
