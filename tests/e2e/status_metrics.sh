#!/usr/bin/env bash
# /metrics read with the Prometheus client's own text-format parser after a scripted session:
# Builder builds 24 markers and hides those around it while Editor and Visitor look on. Once the
# job is done, the figures must be the world's: three users, one editing, 24 markers, as many
# hidden in the world as the action log says, empty queues and nothing pending, one job started
# and finished, a turn histogram whose buckets add up; /healthz answers 200 in the world and 503
# once the world is gone.
# Usage: status_metrics.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
source "$source_dir/tests/e2e/lib/status.bash"
world_programs "$build"
world_begin_daemon server.log 'run*/log.txt' '*.out'

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0
status_daemon_start "$tmp/run" ""
status_session 24 finish

# The Debian package of the Prometheus client is for the system's Python.
/usr/bin/python3 -B - "$status_url" "$port" "$source_dir/tests/soak" "$(world_time 30)" "$tmp/run/log.txt" <<'PY' ||
import re, sys, time, urllib.request
from prometheus_client.parser import text_string_to_metric_families
sys.path.insert(0, sys.argv[3])
import wire

url, world = sys.argv[1], int(sys.argv[2])

def metrics():
    text = urllib.request.urlopen(url + "/metrics", timeout=10).read().decode()
    found = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            found[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
    return found

def one(found, name, **labels):
    return found[(name, tuple(sorted(labels.items())))]

objects = wire.Conn(world).call("inspect_objects", world="demo", all=True)["objects"]
markers = [o for o in objects if o["model"] == "terrain.rwx"]
hidden = [o for o in markers if o["action"] == "create visible no"]
deadline = time.time() + float(sys.argv[4])
while True:
    found = metrics()
    done = (one(found, "tolvane_jobs_finished_total") == 1 and
            one(found, "tolvane_command_queue_commands") == 0)
    if done or time.time() > deadline:
        break
    time.sleep(0.2)
objects = wire.Conn(world).call("inspect_objects", world="demo", all=True)["objects"]
markers = [o for o in objects if o["model"] == "terrain.rwx"]
hidden = [o for o in markers if o["action"] == "create visible no"]
expected = {
    "tolvane_users": 3, "tolvane_users_editing": 1, "tolvane_world_connected": 1,
    "tolvane_online": 1, "tolvane_markers": len(markers), "tolvane_jobs_running": 0,
    "tolvane_jobs_started_total": 1, "tolvane_jobs_finished_total": 1,
    "tolvane_command_queue_commands": 0, "tolvane_message_queue_messages": 0,
    "tolvane_reconnections_total": 0, "tolvane_requests_parked": 0,
}
wrong = {k: (one(found, k), v) for k, v in expected.items() if one(found, k) != v}
assert not wrong, wrong
said = int(re.search(r"Builder +Hides (\d+) cells", open(sys.argv[5]).read()).group(1))
assert len(markers) == 24 and len(hidden) == said > 0, (len(markers), len(hidden), said)
for kind in ("showhide", "delete", "detach", "texture"):
    assert one(found, "tolvane_requests_pending", kind=kind) == 0, kind
# Every hide was one request, confirmed at once: nothing sent again, nothing refused.
assert one(found, "tolvane_requests_sent_total", kind="showhide") == said, said
assert one(found, "tolvane_requests_sent_total", kind="query") >= 1
for kind in ("showhide", "query", "delete", "detach", "texture"):
    assert one(found, "tolvane_requests_resent_total", kind=kind) == 0, kind
for kind in ("query", "object", "terrain"):
    assert one(found, "tolvane_requests_refused_total", kind=kind) == 0, kind
assert one(found, "tolvane_cache_cells") >= 24 and one(found, "tolvane_cache_memory_bytes") > 0
count = one(found, "tolvane_turn_duration_seconds_count")
buckets = sorted((float(dict(k[1])["le"]), v) for k, v in found.items()
                 if k[0] == "tolvane_turn_duration_seconds_bucket")
assert count > 0 and buckets[-1] == (float("inf"), count), buckets
assert all(a[1] <= b[1] for a, b in zip(buckets, buckets[1:])), buckets
assert 0 < one(found, "tolvane_turn_duration_longest_seconds") <= \
    one(found, "tolvane_turn_duration_seconds_sum")
PY
  fail "the metrics: $(curl -s "$status_url/metrics" 2>/dev/null || true)"
status_code_is 200 /healthz || fail "/healthz in the world"
status_session_end
world_server_stop
world_wait_until 20 "/healthz to answer 503" status_code_is 503 /healthz
echo "metrics: the world's figures after a scripted session; /healthz follows the connection"
