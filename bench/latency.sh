#!/usr/bin/env bash
# bench/latency.sh [BUILDS]: latency as a user feels it, on the real daemon and world server with
# no faults: marker build to terrain change (p50, p99 over BUILDS builds, default 1000) and a
# whole-world hide or show of 50 markers to its finished message against the pacing ideal.
# Builds build/ first (LATENCY_BUILD names another build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LATENCY_BUILD:-$root/build}
"$root/scripts/build" "$build" >/dev/null || { echo "latency: the build in $build failed" >&2; exit 2; }
run=$(mktemp -d /tmp/tolvane-latency.XXXXXX)
trap 'rm -rf "$run"' EXIT
python3 -B "$root/tests/soak/latency.py" --source "$root" --build "$build" --run "$run" \
  --builds "${1:-1000}"
