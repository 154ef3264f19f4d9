"""checks.py - what must hold once the soak's world is quiet. Each check returns a list of faults
(texts naming what was seen); an empty list means it held.
"""
import collections
import os
import re

from avatars import corner_word

MARKER = "terrain.rwx"
# The bot's debug lines of a marker's add event or a cell query's marker, and of any object's
# delete event.
RE_HEARD_MARKER = re.compile(r"^TerrainEvent(ObjectAdd|CellObject): GID = (\d+)$")
RE_HEARD_DELETE = re.compile(
    r"^TerrainEventObjectDelete (-?\d+), (-?\d+), \[\[(-?\d+)\]\], -?\d+$")
# The line after either names who acted, ", the bot's" when it was the bot itself.
RE_CELL_BEGIN = re.compile(r"^TerrainEventCellBegin \[(-?\d+), (-?\d+)\]$")
RE_ACTOR = re.compile(r"^TerrainEventObject(?:Add|Delete): by session -?\d+(, the bot's)?$")


def cell_corners(cell):
    """The four corners an object standing in cell can be put on."""
    x, z = cell
    return {(x + dx, z + dz) for dx in (0, 1) for dz in (0, 1)}


def markers(objects):
    return [o for o in objects if o["model"].lower() == MARKER]


def check_corners(objects, corners, known=None):
    """Every marker on a corner, upright, alone there, and its corner's terrain equal to it. With
    known (the objects the bot last heard of as standing), a corner whose every marker the bot
    never heard of there is counted in the second result, not as a fault: the world lost the
    events that put them there."""
    faults, unheard = [], 0

    def fault(ids, text):
        nonlocal unheard
        if known is not None and not any(i in known for i in ids):
            unheard += 1
        else:
            faults.append(text)

    by_corner = collections.defaultdict(list)
    for o in markers(objects):
        if o["x"] % 1000 or o["z"] % 1000 or o["yaw"] or o["tilt"] or o["roll"]:
            fault([o["id"]], "marker %d off its corner or turned: x %d z %d yaw %d tilt %d roll %d"
                  % (o["id"], o["x"], o["z"], o["yaw"], o["tilt"], o["roll"]))
            continue
        by_corner[(o["x"] // 1000, o["z"] // 1000)].append(o)
    for corner, here in sorted(by_corner.items()):
        if len(here) > 1:
            fault([o["id"] for o in here], "corner %s holds %d markers: %s"
                  % (corner, len(here), ", ".join(str(o["id"]) for o in here)))
            continue
        o = here[0]
        terrain = corners.get(corner)
        want = (o["y"], corner_word(o["description"]))
        if terrain != want:
            fault([o["id"]], "corner %s: terrain (height, texture) %s, its marker %d wants %s "
                  "(description %r)" % (corner, terrain, o["id"], want, o["description"]))
    return faults, unheard


class Heard:
    """What reached the bot, from its debug log (category Event). A move is a delete where the
    object stood and an add where it went.
    - added: the markers whose add a user made;
    - deleted: the objects whose delete a user made, with the cells they stood in;
    - known: every marker heard of at all (an add by anyone, or a cell query's answer);
    - standing: those whose last word heard was an add or an answer (when a move's add is lost,
      the bot last heard of the object going);
    - found_first: the cell of each object first met in a query's answer or in its delete;
    - delete_cells: the cells any delete of an object named (an answer whose cell-begin was lost
      is read under the cell before it).
    An object of found_first, unless the world began with it, is one whose add never reached the
    bot: a user's edit was lost there, and the bot took in or put back what it found without
    knowing who built it."""

    def __init__(self, debug_path):
        self.added, self.deleted = set(), collections.defaultdict(set)
        self.known, self.found_first = set(), {}
        self.standing, self.delete_cells = set(), collections.defaultdict(set)
        last = None  # ("add", GID) or ("delete", GID, cell): the event whose actor comes next
        cell = None  # the cell whose query answer is being read
        if os.path.exists(debug_path):
            with open(debug_path, errors="replace") as f:
                for line in f:
                    m = RE_CELL_BEGIN.match(line)
                    if m:
                        cell = (int(m.group(1)), int(m.group(2)))
                    m = RE_HEARD_MARKER.match(line)
                    if m:
                        gid = int(m.group(2))
                        if m.group(1) == "CellObject" and gid not in self.known:
                            self.found_first[gid] = cell
                        self.known.add(gid)
                        self.standing.add(gid)
                        last = ("add", gid) if m.group(1) == "ObjectAdd" else None
                        continue
                    m = RE_HEARD_DELETE.match(line)
                    if m:
                        gid, where = int(m.group(3)), (int(m.group(1)), int(m.group(2)))
                        if gid not in self.known:
                            self.found_first[gid] = where
                        self.delete_cells[gid].add(where)
                        self.standing.discard(gid)
                        last = ("delete", gid, where)
                        continue
                    m = RE_ACTOR.match(line)
                    if m and last is not None and not m.group(1):
                        if last[0] == "add":
                            self.added.add(last[1])
                        else:
                            self.deleted[last[1]].add(last[2])
                    last = None

    def lost(self, starting):
        """The corners where a user's edit may have been lost: those an object could be put on
        (the four corners of its cell) when the world did not begin with it and it was first met
        in an answer or its delete."""
        begun = {o["id"] for o in starting}
        cells = set()
        for gid, first in self.found_first.items():
            if gid not in begun:
                cells |= ({first} if first is not None else set()) | self.delete_cells[gid]
        return set().union(*(cell_corners(c) for c in cells))


def check_not_allowed(objects, starting, never_allowed, taken, heard):
    """What the bot heard of citizens never allowed to edit is undone: no marker of theirs stands
    but those of the world's start, unless its add never reached the bot; a starting marker they
    took away is back, unless the bot never heard the delete or move of the last object there, or
    never heard of that object before (its own rebuild of it was lost), or the corner is one where
    a user's edit was lost. An event the world lost cannot be undone by a bot that never heard of
    it; those are counted in the second result."""
    faults, unheard = [], 0
    start = {(o["x"], o["y"], o["z"], o["description"], o["owner"]) for o in starting}
    for o in markers(objects):
        if o["owner"] not in never_allowed:
            continue
        if (o["x"], o["y"], o["z"], o["description"], o["owner"]) in start:
            continue
        if o["id"] not in heard.added:
            unheard += 1
            continue
        faults.append("marker %d of citizen %d, never allowed to edit, at x %d z %d y %d %r"
                      % (o["id"], o["owner"], o["x"], o["z"], o["y"], o["description"]))
    present = {(o["x"], o["z"], o["owner"]) for o in markers(objects)}
    lost = heard.lost(starting)
    begun = {o["id"] for o in starting}
    last_taken = {}
    for object_id, x, z in taken:
        last_taken[(x, z)] = object_id
    for o in starting:
        if o["owner"] not in never_allowed or (o["x"], o["z"], o["owner"]) in present:
            continue
        corner = (o["x"] // 1000, o["z"] // 1000)
        last = last_taken.get((o["x"], o["z"]))
        taken_here = any(corner in cell_corners(c) for c in heard.deleted.get(last, ()))
        if not taken_here or (last not in heard.known and last not in begun) or corner in lost:
            unheard += 1
            continue
        faults.append("starting marker of citizen %d at x %d z %d is gone"
                      % (o["owner"], o["x"], o["z"]))
    return faults, unheard


def check_jobs(avatars):
    """Every accepted job of a user still present ended with its finished message."""
    return ["%s (session %d): %d accepted job(s) never finished, the last a %s; last messages: %s"
            % (a.shown, a.session, a.jobs_open, a.last_job or "click",
               " | ".join(a.received[-4:]))
            for a in avatars if a.conn and a.jobs_open]


def action_log(path):
    """(name, message) of every action-log line; the name column is 19 wide, then a blank."""
    lines = []
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if len(line) < 65:
                continue
            lines.append((line[45:64].rstrip(), line[65:]))
    return lines


def check_action_log(path, avatars):
    """A line for every enable, disable, ejection and command the avatars saw the bot take."""
    have = collections.Counter(action_log(path))
    faults = []
    for a in avatars:
        for want in a.expected:
            for text in want.split("|"):
                if have[(a.shown, text)] > 0:
                    have[(a.shown, text)] -= 1
                    break
            else:
                faults.append("action log lacks %r for %s" % (want, a.shown))
    return faults


def check_crowd(report, log_path):
    """Every chat flood the bot answered ended in an ejection within the crowd's limit, each
    ejection written to the action log, and each chat flooder was ejected."""
    if isinstance(report, dict):
        return ["the hostile crowd failed: " + report["error"]]
    have = collections.Counter(action_log(log_path))
    faults = []
    for m in report:
        if m["role"] != "Spammer":
            continue
        if m["unejected"]:
            faults.append("%s flooded %d time(s), answered but not ejected"
                          % (m["name"], m["unejected"]))
        if not m["ejections"]:
            faults.append("%s was never ejected" % m["name"])
        logged = have[(m["name"], "Ejected for flooding")]
        if logged < m["ejections"]:
            faults.append("action log has %d 'Ejected for flooding' for %s, who was ejected %d "
                          "time(s)" % (logged, m["name"], m["ejections"]))
    return faults


def check_secret(run_dir, secret, settings):
    """The privilege password appears in no file of the run folder but the settings file."""
    faults = []
    for folder, _, files in os.walk(run_dir):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.samefile(path, settings):
                continue
            with open(path, "rb") as f:
                if secret.encode() in f.read():
                    faults.append("the privilege password is in " + path)
    return faults


def check_memory(samples):
    """Resident memory in the last fifth of the run within 5 % of the second fifth."""
    if len(samples) < 10:
        return ["only %d memory samples" % len(samples)], 0, 0
    fifth = len(samples) // 5
    second = sum(samples[fifth:2 * fifth]) / fifth
    last = sum(samples[-fifth:]) / fifth
    faults = []
    if abs(last - second) > 0.05 * second:
        faults.append("VmRSS %.0f kB in the last fifth against %.0f kB in the second"
                      % (last, second))
    return faults, second, last
