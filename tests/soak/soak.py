"""soak.py - the bot under a live, faulty world for a number of minutes, then checked.

Starts tolvane-worldsim with the soak universe and fault injection, the tolvane daemon in a run
folder of its own, and every avatar of the universe on its own connection, each acting from its
own seeded generator, with a hostile crowd beside them (crowd.py: chat and move flooders). At the
end the crowd leaves, the faults stop, the world is left to go quiet and the checks of
checks.py run over the world server's inspection requests and the bot's logs. Prints the seed
first and a summary last; the status is 0 only when every check held.

Usage: soak.py --source DIR --build DIR --run DIR --minutes M --seed S [--faults SPEC]
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

import avatars as cast
import checks
import crowd
import wire

FAULTS = "drop-events=0.05,duplicate-events=0.02,delay-events=20,refuse=0.02,disconnect-every=30"
QUIET_SECONDS = 15     # longer than the bot's 11 s re-send of an unconfirmed request
QUIET_LIMIT = 180
FLOOD_BAR = 20         # FloodEjectDuration in the soak's settings


class World:
    """The processes, the control connection and what the run has counted."""

    def __init__(self, args):
        self.args = args
        self.name = "soak"
        self.flooded = []
        self.crowd = None
        self.rss = []
        self.faults_seen = 0
        self.universe = json.load(open(os.path.join(args.source, "tests/soak/universe.json")))
        self.secret = self.universe["citizens"][0]["password"]

    # -- processes --------------------------------------------------------------------------------
    def start_server(self):
        log = open(os.path.join(self.args.run, "server.log"), "w")
        self.server = subprocess.Popen(
            [os.path.join(self.args.build, "worldsim/server/tolvane-worldsim"), "--universe",
             os.path.join(self.args.source, "tests/soak/universe.json"), "--port", "0",
             "--seed", str(self.args.seed)] + (["--fault", self.args.faults] if self.args.faults
                                               else []),
            stdout=subprocess.PIPE, stderr=log, text=True)
        line = self.server.stdout.readline()
        m = re.match(r"listening on 127\.0\.0\.1:(\d+)", line)
        if not m:
            raise SystemExit("the world server did not start: %r" % line)
        self.port = int(m.group(1))
        self.control = wire.Conn(self.port, timeout=60)

    def settings(self):
        with open(os.path.join(self.args.source, "data/tolvane.xml")) as f:
            text = f.read()
        values = dict(World=self.name, CitizenNumber=100, PrivilegePassword=self.secret,
                      UniPort=self.port, TerrainRights="201~299,401~499,501~599",
                      AlwaysEnableTerrain="false",
                      FloodEjectDuration=FLOOD_BAR)
        for key, value in values.items():
            text = re.sub(r'(name="%s">)[^<]*<' % key, r"\g<1>%s<" % value, text)
        # The Callback category traces every re-sent request, the Event category every object
        # event that reached the bot; SOAK_DEBUG names more categories (for example
        # "Cache,Marker,SessionTable") for a run that is to be looked into.
        categories = ["Callback", "Event"] + [c for c in os.environ.get("SOAK_DEBUG", "").split(",")
                                              if c]
        params = "".join('<param type="bool" name="%s">true</param>' % c for c in categories)
        text = text.replace("</XmlConfigFile>", '<section name="Debug">%s</section>'
                            '</XmlConfigFile>' % params)
        with open(os.path.join(self.bot_dir, "tolvane.xml"), "w") as f:
            f.write(text)

    def start_daemon(self):
        self.bot_dir = os.path.join(self.args.run, "bot")
        os.makedirs(self.bot_dir)
        shutil.copy(os.path.join(self.args.source, "data/english.xml"), self.bot_dir)
        self.settings()
        subprocess.run([os.path.join(self.args.build, "tolvane")], cwd=self.bot_dir, check=True,
                       timeout=30)
        pid_file = os.path.join(self.bot_dir, "tolvane2.pid")
        deadline = time.time() + 15
        while time.time() < deadline:
            try:
                self.daemon = int(open(pid_file).read())
                return
            except (OSError, ValueError):
                time.sleep(0.1)
        raise SystemExit("the daemon wrote no PID file")

    def wait_for_bot(self):
        deadline = time.time() + 30
        while time.time() < deadline:
            avatars = self.control.call("inspect_avatars", world=self.name)["avatars"]
            if any(a["citizen"] == self.universe["citizens"][0]["number"] for a in avatars):
                return
            time.sleep(0.1)
        raise SystemExit("the bot did not enter the world")

    def start_crowd(self):
        """The hostile crowd, once the bot is there to hear it."""
        self.wait_for_bot()
        members = [[c["number"], c["password"], c["name"]] for c in self.universe["citizens"]
                   if crowd.role(c["name"]) in crowd.ROLES]
        self.crowd = subprocess.Popen(
            [sys.executable, "-B", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                "crowd.py"),
             "--port", str(self.port), "--world", self.name,
             "--size", str(self.universe["worlds"][0]["size"]), "--bar", str(FLOOD_BAR),
             "--citizens", json.dumps(members)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.crowd.stdout.readline().strip() != "ready":
            raise SystemExit("the hostile crowd did not enter the world")

    def stop_crowd(self):
        """The crowd leaves; its report (a list of members, or {"error": TEXT})."""
        self.crowd.stdin.write("stop\n")
        self.crowd.stdin.flush()
        line = self.crowd.stdout.readline()
        self.crowd.wait()
        self.crowd = None
        return json.loads(line) if line else {"error": "the crowd ended without a report"}

    def stop(self):
        """The crowd, SIGTERM to the daemon (SIGKILL after 30 s), then the world server."""
        if self.crowd:
            self.crowd.kill()
            self.crowd.wait()
        pid = getattr(self, "daemon", None)
        try:
            if pid:
                os.kill(pid, signal.SIGTERM)
                for _ in range(300):
                    os.kill(pid, 0)
                    time.sleep(0.1)
                os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if getattr(self, "server", None):
            self.server.terminate()
            self.server.wait()

    # -- the world as the server sees it --------------------------------------------------------
    def objects(self):
        return self.control.call("inspect_objects", world=self.name, all=True)["objects"]

    def corners(self):
        size = self.universe["worlds"][0]["size"]
        reply = self.control.call("inspect_terrain_area", world=self.name, cell_x=-size,
                                  cell_z=-size, max_x=size, max_z=size)
        return {(c["cell_x"], c["cell_z"]): (c["height"], c["texture"]) for c in reply["corners"]}

    def stats(self):
        return self.control.call("inspect_stats", world=self.name)["stats"]

    def request(self, avatar, op, **fields):
        """An avatar's request; a lost connection takes the avatar away for a few seconds."""
        try:
            reply = avatar.conn.call(op, **fields)
        except wire.Closed:
            avatar.conn.close()
            avatar.conn = None
            avatar.away_until = time.time() - self.t0 + 3
            return None
        if reply["rc"] == 14:
            self.faults_seen += 1
        return reply

    def sample_memory(self):
        try:
            with open("/proc/%d/status" % self.daemon) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        self.rss.append(int(line.split()[1]))
        except OSError:
            pass

    # -- the bot's command intake ---------------------------------------------------------------
    def answers_commands(self, avatar):
        """Whether the bot answers a chat command. The world drops events, the avatar's entry
        among them (the bot then ignores a stranger), so the avatar enters and asks again."""
        for _ in range(6):
            avatar.enter(self, 0)
            avatar.conn.call("say", message="t:version")
            deadline = time.time() + 3
            answered = False
            while time.time() < deadline and not answered:
                time.sleep(0.2)
                avatar.collect(self)
                answered = any("version" in t for t in avatar.received)
            avatar.conn.close()
            avatar.conn = None
            if answered:
                return True
        return False


def make_cast(world):
    people = []
    for i, c in enumerate(world.universe["citizens"][1:]):
        if crowd.role(c["name"]) in crowd.ROLES:
            continue
        people.append(cast.Avatar(i, world.args.seed, c["number"], c["password"], c["name"]))
    for i in range(6):
        people.append(cast.Avatar(100 + i, world.args.seed, 0, "", "Guest%02d" % (i + 1)))
    return people


def run(world, people, seconds):
    actions = 0
    last_sample = last_collect = 0.0
    t0 = world.t0
    while True:
        now = time.time() - t0
        if now >= seconds:
            return actions
        if now - last_sample >= 1:
            last_sample = now
            world.sample_memory()
        for a in people:
            if not a.conn:
                if now >= a.away_until:
                    try:
                        a.enter(world, now)
                    except wire.Closed:
                        a.away_until = now + 5
                continue
            try:
                a.conn.drain()
            except wire.Closed:
                a.conn.close()
                a.conn = None
                a.away_until = now + 3
                continue
            if a.pending and now - a.pending[0][1] > 0.4:
                a.collect(world)
            if now >= a.next_time:
                actions += a.act(world, now)
        if now - last_collect >= 10:
            last_collect = now
            for a in people:
                a.collect(world)
        check_floods(world, now)
        time.sleep(0.02)


def check_floods(world, now):
    """A flooder still in the world three seconds after its burst was not ejected."""
    keep = []
    present = None
    for a, when in world.flooded:
        if now - when < 3:
            keep.append((a, when))
            continue
        if present is None:
            present = {v["session"] for v in
                       world.control.call("inspect_avatars", world=world.name)["avatars"]}
        if a.conn and a.session not in present:
            a.collect(world)
            a.ejections += 1
            a.expected.append("Ejected for flooding")
            a.leave(world, now, FLOOD_BAR + 2)
    world.flooded = keep


def quiet(world, people):
    """Waits until objects, terrain and the bot's debug log stop changing; the seconds it took."""
    start = time.time()
    debug = os.path.join(world.bot_dir, "debug.log")
    last, since = None, time.time()
    while time.time() - start < QUIET_LIMIT:
        for a in people:
            if a.conn:
                try:
                    a.conn.drain()
                except wire.Closed:
                    a.conn = None
        size = os.path.getsize(debug) if os.path.exists(debug) else 0
        state = (json.dumps(world.objects()), json.dumps(sorted(world.corners().items())), size)
        if state != last:
            last, since = state, time.time()
        elif time.time() - since >= QUIET_SECONDS:
            return time.time() - start
        time.sleep(0.5)
    return None


def main():
    p = argparse.ArgumentParser()
    for flag in ("--source", "--build", "--run"):
        p.add_argument(flag, required=True)
    p.add_argument("--minutes", type=float, required=True)
    p.add_argument("--seed", type=int, required=True)
    p.add_argument("--faults", default=FAULTS, help="the world server's fault spec")
    args = p.parse_args()
    for name in ("source", "build", "run"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    print("soak: seed %d, %g minutes, run folder %s" % (args.seed, args.minutes, args.run),
          flush=True)
    world = World(args)
    try:
        return soak(world)
    finally:
        world.stop()


def soak(world):
    world.start_server()
    starting = checks.markers(world.objects())
    world.start_daemon()
    world.start_crowd()
    people = make_cast(world)
    if not world.answers_commands(people[0]):
        print("FAULT: the bot never answered t:version", flush=True)
        print("soak: FAILED (seed %d)" % world.args.seed, flush=True)
        return 1
    print("soak: %d avatars" % len(people), flush=True)
    world.t0 = time.time()
    actions = run(world, people, world.args.minutes * 60)
    hostile = world.stop_crowd()
    mid = world.stats()
    world.control.call("fault_set", spec="")
    took = quiet(world, people)
    for a in people:
        a.collect(world)
    objects, corners = world.objects(), world.corners()
    never = {a.citizen for a in people if a.role in ("Botty", "Tourist", "Unranked", "Outsider")}
    memory_faults, second, last = checks.check_memory(world.rss)
    heard = checks.Heard(os.path.join(world.bot_dir, "debug.log"))
    corner_faults, unheard_corners = checks.check_corners(objects, corners, heard.standing)
    taken = [t for a in people if a.citizen in never for t in a.taken]
    not_allowed, unheard = checks.check_not_allowed(objects, starting, never, taken, heard)
    found = [("quiet", [] if took is not None else
              ["the world did not go quiet within %d s" % QUIET_LIMIT]),
             ("corners", corner_faults),
             ("not allowed", not_allowed),
             ("jobs", checks.check_jobs(people)),
             ("action log", checks.check_action_log(os.path.join(world.bot_dir, "log.txt"),
                                                    people)),
             ("hostile crowd", checks.check_crowd(hostile, os.path.join(world.bot_dir,
                                                                         "log.txt"))),
             ("password", checks.check_secret(world.args.run, world.secret,
                                             os.path.join(world.bot_dir, "tolvane.xml"))),
             ("memory", memory_faults)]
    faults = [f for _, fs in found for f in fs]
    with open(os.path.join(world.args.run, "faults.txt"), "w") as f:
        f.writelines(fault + "\n" for fault in faults)
    with open(os.path.join(world.args.run, "received.txt"), "w") as f:
        for a in people:
            f.writelines("%s\t%s\n" % (a.shown, text) for text in a.received)
    resent = 0
    debug = os.path.join(world.bot_dir, "debug.log")
    if os.path.exists(debug):
        with open(debug, errors="replace") as f:
            resent = sum(1 for line in f if line.startswith("TerrainCallbackReAdd"))
    injected = {k: mid[k] for k in ("events_dropped", "events_duplicated", "events_delayed",
                                    "requests_refused", "disconnects")}
    print("soak: avatars %d, actions %d, faults injected %s" % (len(people), actions,
                                                                  json.dumps(injected)))
    print("soak: requests re-sent %d, markers at the end %d, ejections %d, action-log lines "
          "looked for %d, quiet after %s s"
          % (resent, len(checks.markers(objects)), sum(a.ejections for a in people),
             sum(len(a.expected) for a in people), "%.0f" % took if took is not None else "-"))
    if isinstance(hostile, list):
        spam = [m for m in hostile if m["role"] == "Spammer"]
        longest = [m["longest"] for m in spam if m["longest"] is not None]
        print("soak: hostile crowd: %d chat flooder(s) said %d lines in %d floods, ejected %d "
              "times (flood start to ejection at most %s), %d unejected, %d unheard; %d move "
              "flooder(s) moved %d times; %d logins"
              % (len(spam), sum(m["sent"] for m in spam), sum(m["floods"] for m in spam),
                 sum(m["ejections"] for m in spam),
                 "%.2f s" % max(longest) if longest else "-", sum(m["unejected"] for m in spam),
                 sum(m["unheard"] for m in spam), len(hostile) - len(spam),
                 sum(m["sent"] for m in hostile if m not in spam),
                 sum(m["logins"] for m in hostile)))
    print("soak: lost to the bot with every event of them: %d corner(s), %d edit(s) of citizens "
          "never allowed" % (unheard_corners, unheard))
    print("soak: VmRSS start %s kB, second fifth %.0f kB, last fifth %.0f kB, end %s kB"
          % (world.rss[0] if world.rss else "-", second, last,
             world.rss[-1] if world.rss else "-"))
    print("soak: checks: " + ", ".join("%s %s" % (name, "ok" if not fs else "%d fault(s)" % len(fs))
                                       for name, fs in found))
    for fault in faults[:40]:
        print("FAULT: " + fault)
    if len(faults) > 40:
        print("FAULT: ... and %d more, all in faults.txt of the run folder" % (len(faults) - 40))
    print("soak: %s" % ("ok" if not faults else "FAILED (seed %d)" % world.args.seed))
    return 0 if not faults else 1


if __name__ == "__main__":
    sys.exit(main())
