#!/usr/bin/env bash
# bench/scale_real.sh [SIZES]: the bot at scale on the real daemon and world server: for
# whole-world hides of each size (comma-separated marker counts, default
# 1000,10000,100000,1000000) the longest turn, CPU per marker, the turn that finishes a small job
# with the big one queued behind, and a small job's wait while the big one runs.
# Builds build/ first (SCALE_BUILD names another build folder, which is used as it is).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SCALE_BUILD:-$root/build}
if [ -z "${SCALE_BUILD:-}" ]; then
  "$root/scripts/build" "$build" >/dev/null || { echo "scale_real: the build in $build failed" >&2; exit 2; }
fi
run=$(mktemp -d /tmp/tolvane-scale.XXXXXX)
trap 'rm -rf "$run"' EXIT
python3 -B -u "$root/tests/soak/scale_real.py" --source "$root" --build "$build" --run "$run" \
  --sizes "${1:-1000,10000,100000,1000000}"
