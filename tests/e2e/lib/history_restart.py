"""history_restart.py - the world side of tests/e2e/history_restart.sh, over the world server's
protocol.

  universe FILE
      Writes the demo universe with a world of size 10 holding 300 markers of Builder's, texture 5,
      one on each corner of 20 columns (-10..9) by 15 rows (-7..7), the terrain matching them.
  builder PORT DIR DELAY
      Builder, in the world for the whole run, with editing on: holds every event back DELAY ms
      (the job then takes that long a marker), asks "t:texture 12 all", writes DIR/mid once the
      world shows the job part done, waits for DIR/restarted (the script kills the daemon and
      starts another in between), waits for every marker to have texture 12 and the finished
      message, then asks "t:undo" and waits for every marker to have texture 5 again.
  fault PORT SPEC
      Sets the world server's faults.
  count PORT
      Prints "markers N, textured M, corners with several markers K".
"""
import collections
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "soak"))
import wire  # noqa: E402

WORLD = "demo"
SIZE = 10
COLUMNS, ROWS = range(-10, 10), range(-7, 8)
OLD, NEW = "5", "12"
# The daemons' MaxCommands (history_restart.sh): the most changes on their way at the kill.
MAX_COMMANDS = 2
BUILDER = (101, "builder-demo", "Builder")
CITIZENS = [(100, "Tolvane", "tolvane-demo"), (101, "Builder", "builder-demo"),
            (102, "Editor", "editor-demo"), (103, "Visitor", "visitor-demo")]


def universe(path):
    import json
    objects = [dict(x=x * 1000, y=100 + (x * 7 + z * 13) % 300, z=z * 1000, model="terrain.rwx",
                    description=OLD, owner=101) for z in ROWS for x in COLUMNS]
    terrain = [dict(cell_x=o["x"] // 1000, cell_z=o["z"] // 1000, height=o["y"], texture=int(OLD))
               for o in objects]
    world = dict(name=WORLD, size=SIZE, caretakers=[100],
                 rights=[{"citizen": 101, "rights": [50, 51, 68]}, {"citizen": 102, "rights": [50]}],
                 objects=objects, terrain=terrain)
    citizens = [dict(number=n, name=name, password=pw) for n, name, pw in CITIZENS]
    with open(path, "w") as f:
        json.dump(dict(citizens=citizens, worlds=[world]), f)


def markers(conn):
    objects = conn.call("inspect_objects", world=WORLD, all=True)["objects"]
    return [o for o in objects if o["model"] == "terrain.rwx"]


def figures(conn):
    """Markers, how many have the new texture, corners holding several."""
    found = markers(conn)
    by_corner = collections.Counter((o["x"], o["z"]) for o in found)
    textured = sum(1 for o in found if o["description"] == NEW)
    return len(found), textured, sum(1 for n in by_corner.values() if n > 1)


class Builder:
    """Builder's avatar; heard keeps every text the bot sent it, in order."""

    def __init__(self, port):
        self.conn, self.session = wire.login(port, *BUILDER, WORLD, 0, 0)
        self.seen = 0
        self.heard = []

    def listen(self):
        reply = self.conn.call("inspect_received", world=WORLD, session=self.session)
        fresh = reply["count"] - self.seen
        for r in reply["received"][-fresh:] if fresh > 0 else []:
            print("Builder heard: %s" % r["text"], flush=True)
            self.heard.append(r["text"])
        self.seen = reply["count"]

    def wait_heard(self, what, seconds):
        until = deadline(seconds)
        while not any(what in text for text in self.heard):
            if time.time() > until:
                sys.exit("Builder never heard '%s'" % what)
            time.sleep(0.05)
            self.listen()

    def wait_world(self, what, test, seconds, description):
        until = deadline(seconds)
        while True:
            self.listen()
            state = figures(self.conn)
            if test(*state):
                break
            if time.time() > until:
                faults = corners_checked(self.conn, description)
                sys.exit("timed out waiting for %s: markers %d, textured %d, corners with several "
                         "%d; %d faults, first: %s"
                         % ((what,) + state + (len(faults), "; ".join(faults[:5]))))
            time.sleep(0.2)
        print("%s: markers %d, textured %d, corners with several %d" % ((what,) + state), flush=True)


def deadline(seconds):
    """A generous deadline, longer by HISTORY_SLOW (valgrind, sanitizers)."""
    return time.time() + seconds * float(os.environ.get("HISTORY_SLOW", "1"))


def corners_checked(conn, description):
    """One marker per corner of the grid, each with that description, at its corner's terrain."""
    found = markers(conn)
    grid = {(x * 1000, z * 1000) for z in ROWS for x in COLUMNS}
    at = collections.defaultdict(list)
    for o in found:
        at[(o["x"], o["z"])].append(o)
    faults = []
    if set(at) != grid:
        faults.append("markers off the grid or corners without one: %d" % len(set(at) ^ grid))
    area = conn.call("inspect_terrain_area", world=WORLD, cell_x=COLUMNS[0], cell_z=ROWS[0],
                     max_x=COLUMNS[-1], max_z=ROWS[-1])["corners"]
    terrain = {(c["cell_x"] * 1000, c["cell_z"] * 1000): c for c in area}
    for corner, objects in sorted(at.items()):
        if len(objects) != 1:
            faults.append("corner %s holds %d markers" % (corner, len(objects)))
            continue
        o, t = objects[0], terrain.get(corner)
        if o["description"] != description:
            faults.append("corner %s has description %r" % (corner, o["description"]))
        elif t is None or t["texture"] != int(description) or t["height"] != o["y"]:
            faults.append("corner %s: marker %d/%s, terrain %s" % (corner, o["y"], description, t))
    return faults


def corners_expect(conn, description, when, spared=0):
    """Every corner holds one marker of description with its terrain; with spared, that many
    corners may keep the job's texture instead (see the undo below)."""
    faults = corners_checked(conn, description)
    kept = [f for f in faults if f.endswith("description %r" % NEW)]
    if len(kept) <= spared:
        faults = [f for f in faults if f not in kept]
    if faults:
        sys.exit("%s: %d faults, first: %s" % (when, len(faults), "; ".join(faults[:5])))
    print("%s: every corner has one marker, description %s" % (when, description), flush=True)


def builder(port, folder, delay):
    b = Builder(port)
    total = len(COLUMNS) * len(ROWS)
    b.wait_heard("terrain editing is on", 60)
    # Events held back pace the job (each change waits for its event), so the kill lands in it.
    b.conn.call("fault_set", spec="delay-events=%s" % delay)
    b.conn.call("say", message="t:texture %s all" % NEW)
    b.wait_heard("%d marker(s) will be changed" % total, 60)
    b.wait_world("the job part done", lambda n, t, s: 0 < t < n, 120, NEW)
    open(os.path.join(folder, "mid"), "w").close()
    until = deadline(120)
    while not os.path.exists(os.path.join(folder, "restarted")):
        if time.time() > until:
            sys.exit("never told that the daemon was started again")
        time.sleep(0.05)
    b.wait_world("the job finished", lambda n, t, s: t == n == total, 90, NEW)
    b.wait_heard("the markers now have their new texture", 60)
    corners_expect(b.conn, NEW, "after the job")
    # The changes on their way when the daemon was killed (at most MaxCommands) were learnt by
    # the next daemon as they stood, not recorded: their corners have no history to undo.
    b.conn.call("say", message="t:undo")
    b.wait_world("the undo", lambda n, t, s: t <= MAX_COMMANDS and n == total, 60, OLD)
    b.wait_heard("Undo finished", 60)
    corners_expect(b.conn, OLD, "after the undo", MAX_COMMANDS)
    b.conn.close()


def fault(port, spec):
    reply = wire.Conn(port).call("fault_set", spec=spec)
    if reply["rc"] != 0:
        sys.exit("fault_set %r: %s" % (spec, reply))


def count(port):
    print("markers %d, textured %d, corners with several markers %d" % figures(wire.Conn(port)))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "universe":
        universe(sys.argv[2])
    elif mode == "builder":
        builder(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    elif mode == "fault":
        fault(int(sys.argv[2]), sys.argv[3])
    else:
        count(int(sys.argv[2]))
