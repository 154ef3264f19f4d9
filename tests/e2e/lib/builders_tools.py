"""builders_tools.py - Builder's side of tests/e2e/builders_tools.sh, over the wire protocol.

  shape PORT SLOW: Builder (citizen 101) at corner (0, 0) switches editing on, builds a 3 x 3
      patch of markers around it, raises it by 50, flattens it to 300, makes two corners stand
      out and smooths it; after each Finished message the world's terrain of the 5 x 5 corners
      around must be what the command gives, from the markers the world held before it. Then it
      builds markers at the world's edges, far from anything the bot has read.
  hide_all PORT SLOW: Builder says t:hide all (twice: the first only warns); once it is finished,
      every marker of Builder in the world must be hidden, none left out.

SLOW multiplies every time limit (the sanitizers and valgrind run the programs slower). Exits
non-zero with what it saw when an expectation fails.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../soak"))
import wire  # noqa: E402

WORLD = "demo"
BUILDER = 101
PATCH = [(x, z) for z in (-1, 0, 1) for x in (-1, 0, 1)]
AROUND = [(x, z) for z in range(-2, 3) for x in range(-2, 3)]
# Corners of the world of size 32 at its edges and far from (0, 0).
EDGES = [(32, 32), (-32, -32), (32, -32), (-32, 32), (0, 32), (-32, 0), (17, -29)]
HIDDEN = "create visible no"


BOT = 100


def bot_entered(port, deadline):
    """Waits for the bot's avatar in the world, so that it sees Builder come."""
    conn = wire.Conn(port)
    while not any(a["citizen"] == BOT
                  for a in conn.call("inspect_avatars", world=WORLD)["avatars"]):
        if time.time() > deadline:
            sys.exit("the bot never entered the world")
        time.sleep(0.05)
    conn.close()


class Builder:
    def __init__(self, port, slow):
        self.slow = slow
        bot_entered(port, self.limit(30))
        self.conn, self.session = wire.login(port, BUILDER, "builder-demo", "Builder", WORLD, 0, 0)
        self.seen = 0  # console messages already looked at

    def limit(self, seconds):
        return time.time() + seconds * self.slow

    def told(self):
        """The console messages received since the last look, oldest first."""
        reply = self.conn.call("inspect_received", world=WORLD, session=self.session)
        received, count = reply["received"], reply["count"]
        first = count - len(received)  # number of received[0], counted from 0
        fresh = [r["text"] for r in received[max(self.seen - first, 0):]
                 if r["kind"] == "console_message"]
        self.seen = count
        return fresh

    def expect(self, text, seconds=30):
        """Waits for a console message containing text; returns it."""
        deadline = self.limit(seconds)
        heard = []
        while True:
            for message in self.told():
                heard.append(message)
                if text in message:
                    return message
            if time.time() > deadline:
                sys.exit("no message with %r within %d s; heard %r" % (text, seconds, heard))
            time.sleep(0.05)

    def say(self, line):
        reply = self.conn.call("say", message=line)
        assert reply["rc"] == 0, reply

    def markers(self):
        """Corner -> marker object of every marker in the world."""
        objects = self.conn.call("inspect_objects", world=WORLD, all=True)["objects"]
        return {(o["x"] // 1000, o["z"] // 1000): o for o in objects if o["model"] == "terrain.rwx"}

    def terrain(self, corners):
        xs, zs = [c[0] for c in corners], [c[1] for c in corners]
        reply = self.conn.call("inspect_terrain_area", world=WORLD, cell_x=min(xs), cell_z=min(zs),
                               max_x=max(xs), max_z=max(zs))
        return {(c["cell_x"], c["cell_z"]): c["height"] for c in reply["corners"]}

    def terrain_becomes(self, want, what, seconds=30):
        """Waits until every corner of want (corner -> height) has that height."""
        deadline = self.limit(seconds)
        while True:
            now = self.terrain(list(want))
            wrong = {c: (now[c], h) for c, h in want.items() if now[c] != h}
            if not wrong:
                return
            if time.time() > deadline:
                sys.exit("%s: corners (seen, wanted) %r" % (what, wrong))
            time.sleep(0.1)

    def build(self, corner, height):
        built = self.conn.call("object_load", object=dict(
            x=corner[0] * 1000, y=height, z=corner[1] * 1000, model="terrain.rwx",
            description="5"))
        assert built["rc"] == 0, built

    def job(self, line, count, want, what):
        """Says line, a job over count markers, and checks the terrain once it is finished."""
        self.say(line)
        self.expect("%d marker(s) will be changed." % count)
        self.expect("Finished: the markers and the land have their new heights.", 60)
        self.terrain_becomes(want, what)


def toward_zero(total, count):
    quotient = abs(total) // count
    return quotient if total >= 0 else -quotient


def smoothed(heights, corner):
    """The mean, toward zero, of the markers on the 3 x 3 corners around corner."""
    near = [heights[(corner[0] + dx, corner[1] + dz)] for dz in (-1, 0, 1) for dx in (-1, 0, 1)
            if (corner[0] + dx, corner[1] + dz) in heights]
    return toward_zero(sum(near), len(near))


def shape(builder):
    builder.expect("Terrain features are online.")
    builder.say("t:begin")
    builder.expect("Terrain editing is on.")
    ring = builder.terrain(AROUND)  # never set: the commands must leave it as it is
    for corner in PATCH:
        builder.build(corner, 100)
    builder.terrain_becomes({c: 100 for c in PATCH}, "the patch as built")

    def around(patch):
        return {**ring, **patch}

    builder.job("t:raise 50", 9, around({c: 150 for c in PATCH}), "t:raise 50")
    builder.job("t:flatten 300", 9, around({c: 300 for c in PATCH}), "t:flatten 300")

    # A peak and a pit: the means differ from corner to corner, and some are negative and not
    # whole, where rounding toward zero and rounding down part.
    markers = builder.markers()
    for corner, height in (((1, 1), 907), ((-1, -1), -1501)):
        changed = dict(markers[corner], y=height)
        reply = builder.conn.call("object_change", object=changed)
        assert reply["rc"] == 0, reply
    builder.terrain_becomes(around({c: {(1, 1): 907, (-1, -1): -1501}.get(c, 300) for c in PATCH}),
                            "the peak and the pit")
    before = {c: o["y"] for c, o in builder.markers().items() if c in PATCH}
    want = {c: smoothed(before, c) for c in PATCH}
    builder.job("t:smooth", 9, around(want), "t:smooth")
    after = {c: o["y"] for c, o in builder.markers().items() if c in PATCH}
    if after != want:
        sys.exit("t:smooth: markers %r, wanted %r" % (after, want))

    for corner in EDGES:
        builder.build(corner, 500)
    builder.terrain_becomes({c: 500 for c in EDGES}, "the markers at the edges")


def hide_all(builder):
    builder.expect("Terrain features are online.")
    builder.say("t:begin")
    builder.expect("Terrain editing is on.")
    mine = [o for o in builder.markers().values() if o["owner"] == BUILDER]
    if len(mine) != len(PATCH) + len(EDGES):
        sys.exit("Builder has %d markers in the world, wanted %d" % (len(mine), len(PATCH) + len(EDGES)))
    builder.say("t:hide all")
    builder.expect("Careful: 'all' works across the whole world.")
    builder.say("t:hide all")
    print(builder.expect("The bot reads the"))
    builder.expect("%d marker(s) will be changed." % len(mine), 120)
    builder.expect("Finished: the markers are now shown or hidden as you asked.", 60)
    shown = sorted(c for c, o in builder.markers().items()
                   if o["owner"] == BUILDER and o["action"] != HIDDEN)
    if shown:
        sys.exit("t:hide all left these markers of Builder visible: %r" % shown)


def main():
    step, port, slow = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    builder = Builder(port, slow)
    {"shape": shape, "hide_all": hide_all}[step](builder)
    builder.conn.close()
    print("%s: ok" % step)


if __name__ == "__main__":
    main()
