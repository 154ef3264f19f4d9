"""scale_real.py - the bot at scale on the real processes: the daemon and the world server on
127.0.0.1, one world of N markers per size, learnt by the bot itself.

For each size N the world server starts from a universe file whose world holds N markers of the
hider (citizen 201) on distinct corners and SECOND_JOB of a second user (202), SMALL of them around
where it stands. The bot starts with an empty cache and LearnWorld on (MaxQueries LEARN_QUERIES
while it learns, then 5 again by a SIGHUP); the run waits until the hider's t:stats reply counts
every marker. Then, at MaxCommands MAX_COMMANDS:
  1. the second user hides all its markers, and once that is answered the hider hides all N:
     the hider's command turn (processor time from the chat line to the count reply, less the
     idle rate) and the longest turn from then until WINDOW of the hider's hides are confirmed;
  2. CPU per marker over that window: the daemon's own processor time (/proc/PID/schedstat) from
     the hider's chat line until WINDOW of its hides have come back from the world as object_add
     events (the whole job below WINDOW markers); it includes the idle cost of those turns;
  3. the longest turn after the command's own until the second user's job finishes, with the
     hider's N commands queued behind it;
  4. from 100,000 markers on, the second user shows its SMALL markers around it while the
     hider's job runs: time from the chat line to the finished message against the pacing ideal.
Turns are the daemon's debug category Turn: the processor time of each main-loop turn of 1 ms
or more (the event handlers and the periodic work, not the wait). A build without that category
gives no turn figures. Prints one line per figure; the status is 1 when a goal is missed.

Usage: scale_real.py --source DIR --build DIR --run DIR [--sizes 1000,10000,...]
                     [--max-commands N] [--perf DIR]
"""
import argparse
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import time

import wire

MAX_COMMANDS = 25
LEARN_QUERIES = 1000
WINDOW = 5000
SMALL = 5
SECOND_JOB = 250
TURN_MS = 50
TURN_GOAL_MS = 10.0
FLAT_GOAL = 1.5
SMALL_GOAL_S = 1.0
LEARN_LIMIT_S = 420
PASSWORDS = {100: "scale-bot", 201: "scale-hider", 202: "scale-second"}


def world_size(n):
    """The smallest world whose rows from -size hold the hider's n markers, a gap row, the
    second user's SMALL markers, a gap row and its SECOND_JOB - SMALL others (rows of 2 * size
    cells, -size .. size - 1)."""
    size = 4
    while second_rows(n, size)[1] + (SECOND_JOB - SMALL) // (2 * size) + 1 >= 2 * size:
        size += 1
    return size


def second_rows(n, size):
    """The row (from the world's south edge, 0 up) of the second user's SMALL markers, and the
    first row of its others: clear of the rows a t:show around it selects."""
    first = -(-n // (2 * size))
    return first, first + 2


def universe_write(path, n, size):
    """A universe of the bot, the hider and the second user: the hider's n markers fill the
    world's rows from its south-west corner, the second user's follow (second_rows)."""
    side = 2 * size

    def marker(k, owner):
        x, z = -size + k % side, -size + k // side
        return ('{"x":%d,"y":%d,"z":%d,"model":"terrain.rwx","description":"5","owner":%d}'
                % (x * 1000, 100 + k % 97, z * 1000, owner))

    near, far = second_rows(n, size)
    objects = ([marker(k, 201) for k in range(n)] +
               [marker(near * side + 2 + k, 202) for k in range(SMALL)] +
               [marker(far * side + k, 202) for k in range(SECOND_JOB - SMALL)])
    citizens = ",".join('{"number":%d,"name":"%s","password":"%s"}' % (c, name, PASSWORDS[c])
                        for c, name in ((100, "Tolvane"), (201, "Hider"), (202, "Second")))
    with open(path, "w") as f:
        f.write('{"citizens":[%s],"worlds":[{"name":"scale","size":%d,"caretakers":[100],'
                '"rights":[{"citizen":201,"rights":[50,51]},{"citizen":202,"rights":[50]}],'
                '"objects":[' % (citizens, size))
        f.write(",".join(objects))
        f.write("]}]}\n")


def second_place(n, size):
    """Where the second user stands (centimetres, on a corner): amid its SMALL markers."""
    return (-size + 4) * 1000, (-size + second_rows(n, size)[0]) * 1000


def settings_write(args, bot, port, max_queries):
    text = open(os.path.join(args.source, "data/tolvane.xml")).read()
    for key, value in dict(UniPort=port, World="scale", CitizenNumber=100,
                           PrivilegePassword=PASSWORDS[100], AlwaysEnableTerrain="true",
                           FloodCommands=100000, DisableTime=100000, WarnTime=99000,
                           MaxCommands=args.max_commands, MaxQueries=max_queries,
                           LearnWorld="true").items():
        text = re.sub(r'(name="%s">)[^<]*<' % key, r"\g<1>%s<" % value, text)
    debug = ('  <section name="Debug">\n    <param type="bool" name="Turn">true</param>\n'
             '  </section>\n</XmlConfigFile>')
    text = text.replace("</XmlConfigFile>", debug)
    open(os.path.join(bot, "tolvane.xml"), "w").write(text)


# The world's announcement of one of the hider's markers loaded anew (a hide or a show).
HIDER_ADDED = re.compile(rb'\{"event":"object_add"[^\n]*"owner":201[,}]')
SECOND_ADDED = re.compile(rb'\{"event":"object_add"[^\n]*"owner":202[,}]')


class Avatar:
    """A user whose connection is read raw: console messages kept with their arrival time,
    the world's object_add events of the hider's markers only counted (a hide is one such event)."""

    def __init__(self, port, citizen, name, x=0, z=0):
        self.conn, self.session = wire.login(port, citizen, PASSWORDS[citizen], name, "scale",
                                             x, z)
        self.stream = wire.Stream(self.conn)
        self.messages = []  # (time, text)
        self.added = 0
        self.others = 0  # the second user's, likewise

    def pump(self):
        block = self.stream.read()
        if not block:
            return
        now = time.perf_counter()
        self.added += len(HIDER_ADDED.findall(block))
        self.others += len(SECOND_ADDED.findall(block))
        for m in re.finditer(rb'\{"event":"console_message"[^\n]*?"message":"((?:[^"\\]|\\.)*)"',
                             block):
            self.messages.append((now, m.group(1).decode(errors="replace")))

    def say(self, text):
        line, _ = self.stream.request("say", message=text)
        self.stream.send(line)


def pump_until(avatars, probe, limit_s):
    deadline = time.time() + limit_s
    while True:
        for a in avatars:
            a.pump()
        if probe():
            return True
        if time.time() > deadline:
            return False
        time.sleep(0.002)


def message_after(avatar, start, pattern):
    """The arrival time of the first console message after start (perf_counter) that holds
    pattern, or None."""
    for at, text in avatar.messages:
        if at >= start and pattern in text:
            return at
    return None


def cpu_seconds(pid):
    """The process's processor time, from the scheduler's nanosecond count (one thread)."""
    return int(open("/proc/%d/schedstat" % pid).read().split()[0]) / 1e9


class TurnLog:
    """The Turn lines the daemon writes to debug.log, read from a remembered offset."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def mark(self):
        self.offset = os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def longest(self):
        """The longest turn (ms) logged since the mark, 0 when none, None without the category."""
        if not os.path.exists(self.path):
            return None
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            turns = [float(t) for t in re.findall(rb"Turn (\d+\.\d+) ms", f.read())]
        return max(turns) if turns else 0.0


def start(args, n, run):
    size = world_size(n)
    universe = os.path.join(run, "universe.json")
    universe_write(universe, n, size)
    t0 = time.time()
    server = subprocess.Popen(
        [os.path.join(args.build, "worldsim/server/tolvane-worldsim"), "--universe", universe,
         "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
    port = int(re.match(r"listening on 127\.0\.0\.1:(\d+)", server.stdout.readline()).group(1))
    loaded = time.time() - t0
    bot = os.path.join(run, "bot")
    os.makedirs(bot)
    shutil.copy(os.path.join(args.source, "data/english.xml"), bot)
    settings_write(args, bot, port, LEARN_QUERIES)
    subprocess.run([os.path.join(args.build, "tolvane")], cwd=bot, check=True, timeout=60)
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            pid = int(open(os.path.join(bot, "tolvane2.pid")).read())
            return server, port, pid, bot, size, loaded
        except (OSError, ValueError):
            time.sleep(0.05)
    raise SystemExit("the daemon wrote no PID file")


def learn(hider, second, want):
    """Seconds until the hider's t:stats counts want markers, or None past the limit. The bot
    knows a marker only from its own cell queries: the cache starts empty."""
    t0 = time.time()
    asked = 0.0
    counted = [-1]

    def known():
        for at, text in hider.messages:
            m = re.search(r"Markers: (\d+)", text)
            if m and at >= asked:
                counted[0] = int(m.group(1))
        return counted[0] >= want

    while time.time() - t0 < LEARN_LIMIT_S:
        asked = time.perf_counter()
        hider.say("t:stats")
        if pump_until([hider, second], known, 2.0):
            return time.time() - t0
        time.sleep(0.5)
    print("  learning: %d of %d markers known after %d s" % (counted[0], want, LEARN_LIMIT_S))
    return None


def idle_rate(pid, avatars, seconds=1.0):
    c0, t0 = cpu_seconds(pid), time.perf_counter()
    pump_until(avatars, lambda: False, seconds)
    return (cpu_seconds(pid) - c0) / (time.perf_counter() - t0)


def perf_start(args, pid, n):
    """With --perf DIR: perf records the daemon from the hider's command to its count reply."""
    if not args.perf:
        return None
    out = os.path.join(args.perf, "command-%d.data" % n)
    profile = subprocess.Popen(["perf", "record", "-F", "20000", "-g", "-p", str(pid), "-o", out],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)  # perf attaches before the command is sent
    return profile


def perf_stop(profile):
    if profile is not None:
        time.sleep(0.2)
        profile.send_signal(signal.SIGINT)
        profile.wait()


def measure(args, n):
    run = os.path.join(args.run, str(n))
    os.makedirs(run)
    server, port, pid, bot, size, loaded = start(args, n, run)
    result = dict(n=n)
    try:
        hider = Avatar(port, 201, "Hider")
        second = Avatar(port, 202, "Second", *second_place(n, size))
        both = [hider, second]
        learnt = learn(hider, second, n + SECOND_JOB)
        print("  %d markers: world size %d, universe loaded in %.1f s, learnt in %s"
              % (n, size, loaded, "%.1f s" % learnt if learnt is not None else "-"))
        if learnt is None:
            return result
        settings_write(args, bot, port, 5)
        os.kill(pid, signal.SIGHUP)
        idle = idle_rate(pid, both)
        turns = TurnLog(os.path.join(bot, "debug.log"))
        for avatar in both:  # the first "all" asks for confirmation
            start_at = time.perf_counter()
            avatar.say("t:hide all")
            if not pump_until(both, lambda: message_after(avatar, start_at, "Careful") is not None,
                              10):
                print("  no answer to t:hide all")
                return result
        turns.mark()
        # The second user's job is taken first, so that the hider's whole job queues behind it.
        second_at = time.perf_counter()
        second.say("t:hide all")
        if not pump_until(both, lambda: message_after(second, second_at, "will be changed")
                          is not None, 60):
            print("  no count reply to the second user's t:hide all")
            return result
        base, others = hider.added, hider.others
        profile = perf_start(args, pid, n)
        c0, t0 = cpu_seconds(pid), time.perf_counter()
        hider.say("t:hide all")
        if not pump_until(both, lambda: message_after(hider, t0, "will be changed") is not None,
                          60):
            print("  no count reply to the hider's t:hide all")
            return result
        t1 = message_after(hider, t0, "will be changed")
        result["command_ms"] = (cpu_seconds(pid) - c0 - idle * (t1 - t0)) * 1000.0
        # The turns after the command's own: its Turn line is written just after its reply.
        pump_until(both, lambda: False, 0.01)
        finish = TurnLog(turns.path)
        finish.mark()
        c2, t2 = cpu_seconds(pid), time.perf_counter()
        if pump_until(both, lambda: message_after(second, second_at, "Finished") is not None, 30):
            # Every turn up to the finished message, for a build without Turn lines.
            result["finish_span"] = ((cpu_seconds(pid) - c2) * 1000.0,
                                     (message_after(second, second_at, "Finished") - t2) * 1000.0)
            time.sleep(0.1)
            result["finish_turn_ms"] = finish.longest()
        else:
            print("  the second user's 5 markers did not finish within 30 s")
        perf_stop(profile)
        # The window: from the chat line until that many of the hider's hides are confirmed,
        # each seen as the world's object_add of the hider's new invisible marker.
        window = min(n, WINDOW)
        if not pump_until(both, lambda: hider.added - base >= window, 30 + window / 20.0):
            print("  only %d of %d hides in the window" % (hider.added - base, window))
            return result
        c3, t3 = cpu_seconds(pid), time.perf_counter()
        result["window"] = window
        result["window_s"] = t3 - t0
        # The second user's markers changed meanwhile are work of the window too.
        done = window + hider.others - others
        result["job_us"] = (c3 - c0) / done * 1e6
        result["window_done"] = done
        result["turn_ms"] = turns.longest()
        result["idle_us_per_s"] = idle * 1e6
        if n >= 100000 and hider.added - base < n - 1000:
            small = TurnLog(turns.path)
            small.mark()
            t4 = time.perf_counter()
            second.say("t:show")
            if pump_until(both, lambda: message_after(second, t4, "Finished") is not None, 120):
                result["small_s"] = message_after(second, t4, "Finished") - t4
            else:
                result["small_s"] = float("inf")
            result["small_turn_ms"] = small.longest()
        return result
    finally:
        os.kill(pid, signal.SIGTERM)
        server.terminate()
        server.wait()


def fmt(value, form):
    return "-" if value is None else form % value


def report(r, args):
    n = r["n"]
    print("  %d markers:" % n)
    print("    command turn %s ms CPU (%s us a marker); longest turn %s ms while the command is "
          "taken and the job runs"
          % (fmt(r.get("command_ms"), "%.2f"),
             fmt(r["command_ms"] * 1000.0 / n if "command_ms" in r else None, "%.3f"),
             fmt(r.get("turn_ms"), "%.2f")))
    print("    job CPU %s us a marker: %s of the hider's commands in %s s, %s markers changed "
          "in all (idle: %s us of CPU a second)"
          % (fmt(r.get("job_us"), "%.2f"), fmt(r.get("window"), "%d"),
             fmt(r.get("window_s"), "%.1f"), fmt(r.get("window_done"), "%d"),
             fmt(r.get("idle_us_per_s"), "%.0f")))
    print("    second user's %d-marker job finishing with the hider's %d queued behind: longest "
          "turn %s ms%s" % (SECOND_JOB, n, fmt(r.get("finish_turn_ms"), "%.2f"),
                            " (CPU %.2f ms over the %.0f ms to its finished message)"
                            % r["finish_span"] if "finish_span" in r else ""))
    if "small_s" in r:
        print("    %d-marker show by the second user while the job runs: finished after %.2f s "
              "(ideal %.2f s), longest turn %s ms"
              % (SMALL, r["small_s"], math.ceil(SMALL / args.max_commands) * TURN_MS / 1000.0,
                 fmt(r.get("small_turn_ms"), "%.2f")))


def main():
    p = argparse.ArgumentParser()
    for flag in ("--source", "--build", "--run"):
        p.add_argument(flag, required=True)
    p.add_argument("--sizes", default="1000,10000,100000,1000000")
    p.add_argument("--max-commands", type=int, default=MAX_COMMANDS)
    p.add_argument("--perf", help="folder for a perf profile of each size's command turn")
    args = p.parse_args()
    for name in ("source", "build", "run"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    sizes = [int(s) for s in args.sizes.split(",")]
    print("scale on the real processes (%s): MaxCommands %d, job window %d commands; turns are "
          "processor time per main-loop turn (debug category Turn), CPU from /proc schedstat"
          % (args.build, args.max_commands, WINDOW))
    results = []
    for n in sizes:
        r = measure(args, n)
        results.append(r)
        report(r, args)
    ok = True
    measured = [r for r in results if "job_us" in r]
    if len(measured) != len(results):
        ok = False
    turned = [r for r in measured if r.get("turn_ms") is not None]
    for r in turned:
        ok = ok and max(r["turn_ms"], r.get("finish_turn_ms", float("inf"))) < TURN_GOAL_MS
    if measured:
        per = [r["job_us"] for r in measured]
        spread = max(per) / min(per)
        print("  job CPU per marker from %d to %d markers: %.2f to %.2f us, spread %.2fx "
              "(goal %.1fx)" % (measured[0]["n"], measured[-1]["n"], min(per), max(per), spread,
                                FLAT_GOAL))
        ok = ok and spread <= FLAT_GOAL
    ideal = math.ceil(SMALL / args.max_commands) * TURN_MS / 1000.0
    for r in measured:
        if "small_s" in r:
            ok = ok and r["small_s"] <= ideal + SMALL_GOAL_S
    if not turned:
        print("  no Turn lines: this build has no debug category Turn")
    print("scale_real: %s" % ("goals met" if ok else "goal missed"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
