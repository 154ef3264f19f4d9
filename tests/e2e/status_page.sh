#!/usr/bin/env bash
# The status page in a real browser: headless Chromium loads "/" while the daemon serves a world
# where Builder's hide job is held unconfirmed (the world drops every event once it began), with
# Editor and Visitor in the world too. The rendered page must name the three users and who edits,
# show the job's progress, queue lengths and pending requests that add up to the job, the
# markers, and a map image that loaded. A second daemon with StatusToken set refuses a request
# without the token and serves the page and map with it. With STATUS_SCREENSHOTS=FOLDER the
# pictures of the page and the map are written there (docs/images).
# Usage: status_page.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/e2e/lib/world.bash"
source "$source_dir/tests/e2e/lib/status.bash"
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  echo "SKIPPED: chromium is not installed (scripts/bootstrap installs it)"
  exit 0
fi
world_programs "$build"
world_begin_daemon server.log 'run*/log.txt' '*.out' page.html

# chrome ARG...: headless Chromium with a profile of its own under $tmp.
chrome() {
  timeout "$(world_time 60)" "$browser" --headless --no-sandbox --disable-gpu \
    --user-data-dir="$tmp/chrome" --virtual-time-budget=3000 "$@" 2>>"$tmp/chrome.out"
}

world_server_start "$tmp/server.log" --universe "$source_dir/data/demo-universe.json" --port 0
status_daemon_start "$tmp/run" "" MaxCommands=1
status_session 40 hold

chrome --dump-dom "$status_url/" >"$tmp/page.html" || fail "chromium could not load the page"
python3 - "$tmp/page.html" <<'PY' || fail "the page"
import re, sys
page = open(sys.argv[1]).read()

def cell(name):
    m = re.search(r'id="%s">(.*?)</(?:td|span)>' % name, page)
    assert m, "no %s on the page" % name
    return re.sub(r"<[^>]*>", "", m.group(1))

users = re.findall(r'<td class="name">([^<]*)</td><td class="editing">(yes|no)</td>', page)
assert sorted(users) == [("Builder", "yes"), ("Editor", "no"), ("Visitor", "no")], users
assert cell("users-count") == "3" and cell("editing-count") == "1"
jobs = re.findall(r'<td class="name">([^<]*)</td><td class="kind">([a-z]+)</td>.*?'
                  r'<span class="done">(\d+)</span> of <span class="total">(\d+)</span>', page)
assert len(jobs) == 1, jobs
name, kind, done, total = jobs[0][0], jobs[0][1], int(jobs[0][2]), int(jobs[0][3])
# The job is the hide the action log names, less what the world confirmed before it was seen.
hidden = int(re.search(r"Builder +Hides (\d+) cells", page).group(1))
assert (name, kind) == ("Builder", "hide") and done < total <= hidden, (jobs, hidden)
assert total >= hidden - 1, (jobs, hidden)
# The job's remaining commands are queued or awaiting confirmation (MaxCommands is 1).
assert int(cell("command-queue")) + int(cell("pending-showhide")) == total - done, page
assert cell("pending-showhide") == "1", cell("pending-showhide")
assert cell("markers") == "40" and int(cell("cells")) >= 40
assert (cell("connection"), cell("online"), cell("world")) == ("connected", "online", "demo")
m = re.search(r'<img id="map"[^>]*data-loaded="(\d+)"', page)
assert m and int(m.group(1)) > 100, "the map did not load"
PY
if [ -n "${STATUS_SCREENSHOTS:-}" ]; then
  chrome --window-size=1200,1500 --screenshot="$STATUS_SCREENSHOTS/status-page.png" "$status_url/"
  chrome --window-size=600,720 --screenshot="$STATUS_SCREENSHOTS/status-map.png" \
    "$status_url/terrain.png"
fi
status_session_end
kill -TERM "$daemon_pid"
world_wait_until 30 "the daemon to stop" world_gone "$daemon_pid"
daemon_pid=

# With a token: nothing without it, everything with it, in a header or in the address.
python3 -B - "$port" "$source_dir/tests/soak" <<'PY' || fail "the world's faults"
import sys
sys.path.insert(0, sys.argv[2])
import wire
assert wire.Conn(int(sys.argv[1])).call("fault_set", spec="")["rc"] == 0
PY
token='s3cret/+token'
status_daemon_start "$tmp/run2" "$token"
for path in / /metrics /terrain.png /healthz '/?token=wrong'; do
  [ "$(status_code "$path")" = 401 ] || fail "$path was answered without the token"
done
for path in / /metrics /terrain.png; do
  [ "$(status_code "$path" "$token")" = 200 ] || fail "$path was refused with the token"
done
chrome --dump-dom "$status_url/?token=s3cret%2F%2Btoken" >"$tmp/page.html" ||
  fail "chromium could not load the page with the token"
grep -q 'id="world">demo<' "$tmp/page.html" || fail "the page with the token"
grep -q '<img id="map"[^>]*data-loaded="[1-9]' "$tmp/page.html" || fail "the map with the token"
if grep -q "$token" "$tmp/run2/log.txt" "$tmp/run2/debug.log" 2>/dev/null; then
  fail "the token was logged"
fi
echo "status page: users, job progress, queues, markers and map shown; token enforced"
