"""crash_repair.py - the world side of tests/e2e/crash_repair.sh, over the world server's protocol.

  pileup PORT COUNT HALF_FILE GO_FILE
      Two avatars with terrain rights build COUNT markers on the 100 corners (0..9, 0..9): several
      on every corner, some off their corner, some turned. Once half are built it writes HALF_FILE
      and waits for GO_FILE (the script kills the daemon in between), then builds the rest, which
      no daemon hears.
  settled PORT SECONDS
      Waits until every marker of the world stands alone on its corner, straight, with its corner's
      terrain equal to it; exits 1 with the faults still seen at the deadline.
  count PORT
      Prints "corners with several markers N, markers off their corner or turned M".
"""
import collections
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "soak"))
import wire  # noqa: E402
from checks import check_corners, markers  # noqa: E402

WORLD = "demo"
SIZE = 32
AVATARS = [(101, "builder-demo", "Builder"), (102, "editor-demo", "Editor")]


def editing_on(conn, session, deadline):
    """Waits until the bot told the avatar that editing is on."""
    while time.time() < deadline:
        received = conn.call("inspect_received", world=WORLD, session=session)["received"]
        if any("terrain editing is on" in r["text"] for r in received):
            return True
        time.sleep(0.05)
    return False


def marker_of(i):
    """The i-th marker of the pile-up: every corner gets one in turn, so each holds several; one
    in five stands off its corner (within its half cell), one in seven is turned."""
    corner = i % 100
    x, z = (corner % 10) * 1000, (corner // 10) * 1000
    yaw = 0
    if i % 5 == 1:
        x, z = x + 50 + (i * 37) % 400, z - (i * 53) % 400
    if i % 7 == 3:
        yaw = 450 + (i % 4) * 900
    return dict(x=x, y=100 + (i * 13) % 900, z=z, yaw=yaw, model="terrain.rwx",
                description=str(1 + i % 40))


def pileup(port, count, half_file, go_file):
    conns = []
    for citizen, password, name in AVATARS:
        conn, session = wire.login(port, citizen, password, name, WORLD, 4500, 4500)
        if not editing_on(conn, session, time.time() + 30):
            sys.exit("%s was never told that editing is on" % name)
        conns.append(conn)
    for i in range(count):
        if i == count // 2:
            open(half_file, "w").close()
            deadline = time.time() + 600
            while not os.path.exists(go_file):
                if time.time() > deadline:
                    sys.exit("never told to go on")
                for conn in conns:
                    conn.drain()
                time.sleep(0.05)
        reply = conns[i % len(conns)].call("object_load", object=marker_of(i))
        if reply["rc"] != 0:
            sys.exit("build %d: %s" % (i, reply))
    for conn in conns:
        conn.close()


def world_view(conn):
    objects = conn.call("inspect_objects", world=WORLD, all=True)["objects"]
    area = conn.call("inspect_terrain_area", world=WORLD, cell_x=-SIZE, cell_z=-SIZE,
                     max_x=SIZE, max_z=SIZE)["corners"]
    corners = {(c["cell_x"], c["cell_z"]): (c["height"], c["texture"]) for c in area}
    return objects, corners


def figures(objects):
    """Corners holding several markers, and markers off their corner or turned."""
    crooked = 0
    by_corner = collections.Counter()
    for o in markers(objects):
        if o["x"] % 1000 or o["z"] % 1000 or o["yaw"] or o["tilt"] or o["roll"]:
            crooked += 1
        else:
            by_corner[(o["x"] // 1000, o["z"] // 1000)] += 1
    return sum(1 for n in by_corner.values() if n > 1), crooked


def settled(port, seconds):
    conn = wire.Conn(port)
    deadline = time.time() + seconds
    while True:
        objects, corners = world_view(conn)
        faults, _ = check_corners(objects, corners)
        if not faults:
            print("settled: %d markers" % len(markers(objects)))
            return
        if time.time() > deadline:
            print("not settled within %d s: %d faults, first: %s" % (seconds, len(faults),
                                                                     "; ".join(faults[:5])))
            sys.exit(1)
        time.sleep(0.5)


def count(port):
    objects, _ = world_view(wire.Conn(port))
    several, crooked = figures(objects)
    print("corners with several markers %d, markers off their corner or turned %d, markers %d"
          % (several, crooked, len(markers(objects))))


if __name__ == "__main__":
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "pileup":
        pileup(port, int(sys.argv[3]), sys.argv[4], sys.argv[5])
    elif mode == "settled":
        settled(port, int(sys.argv[3]))
    else:
        count(port)
