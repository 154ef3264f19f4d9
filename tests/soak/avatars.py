"""avatars.py - the soak's cast: what each avatar does, drawn from its own seeded generator.

Roles come from the citizen names of the soak universe: Builder (terrain rights; 01-04 also hold
rights 51 and 68), Visitor (rights, comes and goes), Flooder (rights, sends bursts of command lines
and is ejected), Unranked (world right 50 but not in TerrainRights), Outsider (in TerrainRights
but without world right 50), Botty (logs in as a bot) and tourists. Each avatar's choices come
from a generator of its own per step, seeded by the seed, the avatar and the step, so one seed
replays the same actions; their targets are the avatar's own objects as the world stands.

Allowed avatars stay in the rows ALLOWED_ROWS; the world's starting markers of never-allowed
citizens stand south of them, out of reach of every bulk command, so they must survive exactly.
"""
import random
import re

import wire

ALLOWED_ROWS = (-6, 10)
SPAN_X = (-10, 10)
PREFIX = "Tolvane:\t"

# The reply texts of english.xml that the soak reads.
T_ENABLE = "Terrain editing is on."
T_DISABLE = "Terrain editing is off."
T_REFUSED = ("Bots may not edit", "Tourists may not edit")
T_FINISHED = "Finished:"
T_NOT_ON = "Terrain editing is not on for you"
T_STATE = "Terrain features are online"
T_SEEDED = "New marker seeded at "
T_VERSION = "Tolvane Terrain Manager version"
CLICK_REPLY = {"Marker hidden at ": "Hides", "Marker shown at ": "Shows",
               "Marker deleted at ": "Deletes", "Marker detached at ": "Detaches"}
BULK_VERB = {"hide": "Hides", "show": "Shows", "delete": "Deletes", "detach": "Detaches"}
RE_COUNT = re.compile(r"^(\d+) marker\(s\) will be changed")
RE_PLACE = re.compile(r"^\d+[NS] \d+[EW]")
SEED_REPLIES = ("I have not read this cell", "Another citizen already has", "You cannot seed",
                "is not the name of a citizen", "Terrain editing is not on for you")
BULK_REPLIES = ("marker(s) will be changed", "There are no matching markers", "Careful: 'all'",
                "You do not have the right to work", "of your earlier marker changes",
                "is not the name of a citizen", "Terrain editing is not on for you")


def corner_word(description):
    """The texture word the bot gives a corner for a marker description it has normalised."""
    if description.strip().lower() == "hole":
        return 0xFFFE
    m = re.match(r"^\s*(-?\d+)(?:,(\d+))?\s*$", description)
    if not m:
        return 0
    texture = int(m.group(1))
    if texture < 0 or texture > 500:
        return 0
    return texture | {None: 0, "90": 0x4000, "180": 0x8000, "270": 0xC000}.get(m.group(2), 0)


class Avatar:
    def __init__(self, index, seed, citizen, password, name):
        self.base = seed * 1000003 + index
        self.step = 0
        self.citizen, self.password = citizen, password
        self.role = re.sub(r"\d+$", "", name) if citizen else "Tourist"
        self.login_name = name
        self.shown = {"Botty": "[%s]" % name, "Tourist": '"%s"' % name}.get(self.role, name)
        self.conn = None
        self.session = 0
        self.cell = (0, 0)
        self.objects = {}        # my object ids -> last known record
        self.next_time = self.draw().uniform(0.5, 4.0)
        self.away_until = 0.0    # out of the world (left, ejected, disconnected) until then
        self.pending = []        # (command word, sent at) of each command awaiting its reply
        self.busy_until = 0.0    # a bulk job runs: no marker edits until then
        self.taken = []          # (object id, x, z) of every marker this avatar deleted or moved
        self.received = []       # console texts of the current session, oldest first
        self.received_total = 0  # the world record's count when it was last read
        self.jobs_open = 0       # accepted jobs of this session not yet finished
        self.expected = []       # action-log messages this avatar's replies call for
        self.actions = 0
        self.ejections = 0
        self.enabled = False     # as the bot last told this avatar
        self.last_job = ""       # the command word of the last accepted bulk job

    # -- presence ---------------------------------------------------------------------------------
    def draw(self):
        """The generator of the avatar's next step. Every step has its own, so what one step
        draws never shifts the next, whatever the world made the avatar do."""
        self.step += 1
        return random.Random(self.base * 7919 + self.step)

    def place(self, r):
        lo, hi = ALLOWED_ROWS if self.allowed_role() else (-12, 12)
        return r.randint(*SPAN_X), r.randint(lo, hi)

    def allowed_role(self):
        return self.role in ("Builder", "Visitor", "Flooder")

    def enter(self, world, now):
        self.cell = self.place(self.draw())
        self.conn, self.session = wire.login(
            world.port, self.citizen, self.password, self.login_name, world.name,
            self.cell[0] * 1000 + 300, self.cell[1] * 1000 + 300, bot=self.role == "Botty")
        self.received, self.jobs_open, self.pending, self.objects = [], 0, [], {}
        self.received_total = 0
        if self.role in ("Unranked", "Botty"):
            # Their starting markers, which they will try to take away.
            for o in world.objects():
                if o["owner"] == self.citizen:
                    self.objects[o["id"]] = o

    def leave(self, world, now, pause):
        if self.conn:
            self.collect(world)
            self.conn.close()
        self.conn = None
        self.away_until = now + pause

    # -- what the bot told this avatar ---------------------------------------------------------
    def collect(self, world):
        """Takes in the console messages the world delivered to this session since last time."""
        if not self.conn:
            return
        reply = world.control.call("inspect_received", world=world.name, session=self.session)
        if reply["rc"] != 0:
            return
        # The world keeps a sliding record; its count numbers the entries, so none is read twice.
        received, total = reply["received"], reply.get("count", 0)
        first = max(0, len(received) - (total - self.received_total))
        self.received_total = total
        for r in received[first:]:
            if r["kind"] != "console_message":
                continue
            text = r["text"][len(PREFIX):] if r["text"].startswith(PREFIX) else r["text"]
            self.received.append(text)
            self.read(text)

    def read(self, text):
        if text.startswith(T_ENABLE):
            self.enabled = True
        elif text.startswith(T_NOT_ON) or text.startswith(T_STATE) or text.startswith(T_DISABLE):
            self.enabled = False  # told so, or the bot came back and forgot every session
        if text.startswith(T_FINISHED):
            self.jobs_open = 0
            return
        if text.startswith(T_DISABLE) and not (self.pending and self.pending[0][0] == "end"):
            self.expected.append("Timed out|Disables terrain")
            return
        for reply, verb in CLICK_REPLY.items():
            if text.startswith(reply):
                self.expected.append("%s by click at %s" % (verb, text[len(reply):]))
                if verb in ("Deletes", "Detaches"):
                    self.jobs_open += 1
                return
        if not self.pending:
            return
        what = self.pending[0][0]
        if what == "seed":
            if text.startswith(T_SEEDED):
                self.expected.append("Seeds at " + RE_PLACE.match(text[len(T_SEEDED):]).group(0))
            elif not any(r in text for r in SEED_REPLIES):
                return
        elif what == "begin" and text.startswith(T_ENABLE):
            self.expected.append("Enables terrain")
        elif what == "end" and text.startswith(T_DISABLE):
            self.expected.append("Disables terrain")
        elif what in BULK_VERB or what == "texture":
            if not any(r in text for r in BULK_REPLIES):
                return
            m = RE_COUNT.match(text)
            if m and int(m.group(1)) > 0:
                self.jobs_open += 1
                self.last_job = what
                if what in BULK_VERB:
                    n = int(m.group(1))
                    self.expected.append("%s %d cell%s" % (BULK_VERB[what], n, "" if n == 1 else "s"))
        elif not (what == "begin" and text.startswith(T_REFUSED)):
            return
        self.pending.pop(0)

    # -- acting ---------------------------------------------------------------------------------
    def act(self, world, now):
        """One step; returns the number of actions sent."""
        r = self.draw()
        self.next_time = now + r.uniform(1.5, 4.0)
        if self.pending and now - self.pending[0][1] > 5:
            self.pending = []  # the bot never answered (it was away, or the line was dropped)
        if self.role == "Flooder" and r.random() < 0.08:
            return self.flood(world, now)
        if self.role == "Visitor" and r.random() < 0.05:
            self.leave(world, now, r.uniform(5, 30))
            return 0
        choice = r.random()
        if not self.pending and choice < 0.35:
            return self.command(world, now, r)
        if choice < 0.45:
            self.cell = self.place(r)
            return self.call(world, "move", x=self.cell[0] * 1000 + r.randint(-450, 450), y=0,
                             z=self.cell[1] * 1000 + r.randint(-450, 450))
        if now < self.busy_until:
            return 0
        if choice < 0.75 or not self.objects:
            return self.build(world, r)
        target = r.choice(sorted(self.objects))
        if choice < 0.88:
            o = self.objects[target]
            moved = dict(o, x=o["x"] + r.randint(-1400, 1400), z=o["z"] + r.randint(-1400, 1400),
                         yaw=r.choice([0, 0, 900]))
            lo, hi = (ALLOWED_ROWS if self.allowed_role() else (-12, 12))
            moved["z"] = max(lo * 1000, min(hi * 1000, moved["z"]))
            moved["x"] = max(SPAN_X[0] * 1000, min(SPAN_X[1] * 1000, moved["x"]))
            reply = world.request(self, "object_change", object=moved)
            if reply and reply["rc"] == 0:
                self.taken.append((target, o["x"], o["z"]))
                self.objects[target] = reply["object"]
            elif reply and reply["rc"] == 11:
                del self.objects[target]
            return 1
        o = self.objects[target]
        reply = world.request(self, "object_delete", object={"id": target})
        if reply and reply["rc"] == 0:
            self.taken.append((target, o["x"], o["z"]))
        if reply and reply["rc"] in (0, 11):
            self.objects.pop(target, None)
        return 1

    def build(self, world, r):
        x, z = self.cell[0] + r.randint(-2, 2), self.cell[1] + r.randint(-2, 1)
        lo, hi = (ALLOWED_ROWS if self.allowed_role() else (-12, 12))
        z = max(lo, min(hi, z))
        off = r.random()
        dx, dz = (0, 0) if off < 0.6 else (r.randint(-450, 450), r.randint(-450, 450))
        description = r.choice(["%d" % r.randint(0, 60), "%d,90" % r.randint(0, 60),
                                "%d,180" % r.randint(0, 60), "hole", "x%d" % r.randint(0, 9),
                                "%d" % r.randint(501, 900)])
        obj = dict(x=x * 1000 + dx, y=r.randint(-300, 900), z=z * 1000 + dz, model="terrain.rwx",
                   description=description, yaw=900 if r.random() < 0.15 else 0)
        reply = world.request(self, "object_load", object=obj)
        if reply and reply["rc"] == 0:
            self.objects[reply["object"]["id"]] = reply["object"]
        return 1

    def say(self, world, text, what, now):
        if what:
            self.pending.append((what, now))
        return self.call(world, "say", message=text)

    def command(self, world, now, r):
        c = r.random()
        if c < 0.12 or (not self.enabled and r.random() < 0.7):
            return self.say(world, "t:begin", "begin", now)
        if c < 0.15:
            return self.say(world, "t:end", "end", now)
        if c < 0.45 and now >= self.busy_until:
            word = r.choice(["hide", "show", "hide", "show", "delete", "detach"])
            extra = r.choice(["", "", "", " ed", " all", " %d" % self.citizen])
            if extra == " all":
                # The first "all" since begin only asks for confirmation, so the avatar says it
                # twice; each line gets one reply.
                self.say(world, "t:%s all" % word, word, now)
            self.busy_until = now + 12
            return self.say(world, "t:%s%s" % (word, extra), word, now)
        if c < 0.55 and now >= self.busy_until:
            self.busy_until = now + 12
            texture = r.choice(["12", "7,90", "hole", "3,270", "40"])
            return self.say(world, "t:texture %s%s" % (texture, r.choice(["", "", " all"])),
                            "texture", now)
        if c < 0.65:
            return self.say(world, r.choice(["t:seed", "t:seed as %d" % (201 + r.randint(0, 19))]),
                            "seed", now)
        if c < 0.8 and self.objects and now >= self.busy_until:
            mode = r.choice(["hide", "show", "delete", "detach"])
            self.say(world, "t:clickmode " + mode, None, now)
            target = r.choice(sorted(self.objects))
            reply = world.request(self, "object_click", object={"id": target})
            if reply and reply["rc"] == 11:
                del self.objects[target]
            if mode in ("delete", "detach"):
                self.objects.pop(target, None)
                self.busy_until = now + 12
            return 2
        return self.say(world, r.choice(["t:stats", "t:stats mem", "t:sessions", "t:version",
                                         "t:help", "t:frobnicate", "t:clickmode"]), None, now)

    def flood(self, world, now):
        for _ in range(18):
            self.call(world, "say", message="t:version")
        world.flooded.append((self, now))
        return 18

    def call(self, world, op, **fields):
        world.request(self, op, **fields)
        return 1

