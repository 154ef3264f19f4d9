"""A scripted session for the status server's tests, over the wire protocol: Builder (citizen 101)
switches terrain editing on and builds MARKERS markers around the centre; Editor (102) and
Visitor (103) stand by without editing. Once the bot knows every marker, Builder hides them
(t:hide) and, with HOLD, the world then drops every event, so the job stays unconfirmed for as
long as the script runs (its requests are re-sent every 10 s and dropped again). Prints one line
"ready" and keeps the avatars in the world until its standard input closes.

Usage: status_session.py PORT SOURCE_DIR MARKERS hold|finish"""
import sys
import time

sys.path.insert(0, sys.argv[2] + "/tests/soak")
import wire  # noqa: E402

port, markers, hold = int(sys.argv[1]), int(sys.argv[3]), sys.argv[4] == "hold"


def wait_said(conn, session, text, deadline=30):
    end = time.time() + deadline
    while time.time() < end:
        received = conn.call("inspect_received", world="demo", session=session)["received"]
        if any(text in r["text"] for r in received):
            return
        time.sleep(0.05)
    sys.exit("the bot never said %r" % text)


builder, b_session = wire.login(port, 101, "builder-demo", "Builder", "demo", 0, 0)
editor, _ = wire.login(port, 102, "editor-demo", "Editor", "demo", 0, 0)
visitor, _ = wire.login(port, 103, "visitor-demo", "Visitor", "demo", 0, 0)
assert builder.call("say", message="t:begin")["rc"] == 0
wait_said(builder, b_session, "on")
for k in range(markers):
    x, z = k % 8 - 4, k // 8 - 2
    built = builder.call("object_load", object=dict(x=x * 1000, y=100 + 10 * k, z=z * 1000,
                                                    model="terrain.rwx", description="5"))
    assert built["rc"] == 0, built
# The bot has every marker once the world's terrain carries their heights.
end = time.time() + 60
while True:
    corners = builder.call("inspect_terrain_area", world="demo", cell_x=-4, cell_z=-2, max_x=3,
                           max_z=(markers - 1) // 8 - 2)
    heights = {(c["cell_x"], c["cell_z"]): c["height"] for c in corners.get("corners", [])}
    if all(heights.get((k % 8 - 4, k // 8 - 2)) == 100 + 10 * k for k in range(markers)):
        break
    if time.time() > end:
        sys.exit("the bot did not set the markers' terrain: %s" % corners)
    time.sleep(0.1)
assert builder.call("say", message="t:hide")["rc"] == 0
wait_said(builder, b_session, "will be changed")
if hold:
    assert builder.call("fault_set", spec="drop-events=1")["rc"] == 0
print("ready", flush=True)
sys.stdin.read()
