"""chat_flood.py - a crowd of users flooding the bot with command lines, on the real processes.

Starts tolvane-worldsim with a universe of its own (the bot, USERS flooders and one well-behaved
user, all with terrain rights) and the daemon in a run folder. Once the bot answers, the flooders
each say RATE "t:" lines a second (varied commands) for SECONDS, from a few worker processes,
while the well-behaved user asks "t:version" every half second and the daemon's VmRSS is sampled.
Meanwhile one more client asks the world a cheap question at a time (the world's round trip).
Then SIGTERM to the daemon. Measured:
- each flooder's ejection delay: from sending the line that passes FloodCommands to its own
  connection hearing the "ejected" event (a flooder stops once ejected); it must have heard the
  flood message first and nothing from the bot after it;
- each t:version's answer latency, from the line sent to its console message;
- the world's round trip under the flood, and the bot's console messages every client heard;
- the bot's turns of 1 ms or more of processor time (its debug log, category Turn);
- the daemon's peak VmRSS, and the time from SIGTERM until it is gone (it is killed after
  --stop-cap seconds).
The bot sends its console messages one at a time, each waiting for the world's verdict, and in
the order they were queued, so an ejection or an answer waits behind the messages queued before
it, and a world busy with the flood takes a round trip for each. The time limits are therefore
the bot's own share: a delay may be the limit plus one round trip of the world (as measured
meanwhile) for each console message the bot got out in that time, whoever heard it. That holds on
a slow or crowded machine as on a fast one, and still fails a bot that falls behind the world.
Prints every figure, then each limit that did not hold; the status is 0 when all held, 1 when one
did not, 2 when the set-up failed. A limit of 0 is not checked.

Usage: chat_flood.py --source DIR --build DIR --run DIR [--users N] [--rate R] [--seconds D]
       [--eject-limit S] [--answer-limit S] [--rss-limit MB] [--stop-limit S] [--stop-cap S]
       [--slow F]
"""
import argparse
import bisect
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time
from time import monotonic

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../soak"))
import wire  # noqa: E402

WORLD = "flood"
BOT, BOT_PASSWORD = 100, "flood-bot-secret"
FIRST_FLOODER = 201
PROBER = 300
# Ample for the prober's two lines a second (at most 11 a period), passed by a flooder in its
# first tenth of a second.
FLOOD_COMMANDS = 20
FLOOD_PERIOD = 5
ASK_EVERY = 0.5
PING_EVERY = 0.05
PING_BURST = 20
WORKERS = 4
# What a flooder says, in turn: answered commands, refused ones and a word that is no command.
LINES = ["t:stats", "t:hide", "t:sessions", "t:show", "t:stats mem", "t:clickmode", "t:seed",
         "t:frobnicate", "t:delete", "t:help"]
RE_SAY_OK = re.compile(rb'\{"reply":"say","id":\d+,"rc":0[,}]')
RE_CONSOLE = re.compile(rb'\{"event":"console_message"[^\n]*')
RE_FLOODER_EVENT = re.compile(rb'\{"event":"(console_message|ejected)"[^\n]*')


# -- the flooders ---------------------------------------------------------------------------------
class Flooder:
    def __init__(self, citizen, port, told_text):
        self.citizen = citizen
        conn, self.session = wire.login(port, citizen, "pw-%d" % citizen, "Flooder%d" % citizen,
                                        WORLD, (citizen % 10) * 1000, 2000)
        self.conn = conn
        self.lines = wire.Stream(conn)
        self.sent = 0
        self.taken = 0
        self.passed = None   # when the line passing FloodCommands was sent
        self.ejected = None  # when this connection heard its ejection
        self.closed = None
        self.told_text = told_text
        self.heard = []      # when each console message from the bot arrived
        self.told = None     # when the flood message arrived
        self.after_told = 0  # console messages after the flood message
        self.unwarned = False  # ejected before hearing the flood message

    def take_in(self, now):
        try:
            block = self.lines.read()
        except wire.Closed as e:
            self.closed = self.closed or str(e)
            return
        self.taken += len(RE_SAY_OK.findall(block))
        for event in RE_FLOODER_EVENT.finditer(block):
            if event.group(1) == b"ejected":
                if self.ejected is None:
                    self.ejected = now
                    self.unwarned = self.told is None
            else:
                self.heard.append(now)
                if self.told is not None:
                    self.after_told += 1
                elif self.told_text in event.group(0):
                    self.told = now

    def flood(self, start, rate, now):
        due = int((now - start) * rate) + 1 - self.sent
        if due <= 0 or self.ejected is not None or self.closed:
            return
        data = b"".join(self.lines.request("say", message=LINES[i % len(LINES)])[0]
                        for i in range(self.sent, self.sent + due))
        try:
            self.lines.send(data)
        except wire.Closed as e:
            self.closed = str(e)
            return
        self.sent += due
        if self.passed is None and self.sent > FLOOD_COMMANDS:
            self.passed = now

    def report(self):
        return dict(citizen=self.citizen, sent=self.sent, taken=self.taken, passed=self.passed,
                    ejected=self.ejected, closed=self.closed, heard=self.heard,
                    after_told=self.after_told, unwarned=self.unwarned)


def worker(port, citizens, told_text, rate, seconds, to_main, from_main):
    """A process of its own for a few flooders: logs them in, says "ready", floods from the start
    time the main process sends until SECONDS later, reports, and keeps reading until told to
    quit (so the crowd is still there when the daemon stops)."""
    status = 0
    try:
        crowd = [Flooder(c, port, told_text) for c in citizens]
        os.write(to_main, b"ready\n")
        start = float(os.read(from_main, 64).decode())
        end = start + seconds
        socks = [f.conn.sock for f in crowd]
        while True:
            now = monotonic()
            if now >= end:
                break
            for f in crowd:
                f.flood(start, rate, now)
            readable = select.select(socks, [], [], 0.004)[0]
            now = monotonic()
            for f in crowd:
                if f.conn.sock in readable:
                    f.take_in(now)
        os.write(to_main, (json.dumps([f.report() for f in crowd]) + "\n").encode())
        while not select.select([from_main], [], [], 0)[0]:
            readable = select.select(socks, [], [], 0.05)[0]
            for f in crowd:
                if f.conn.sock in readable and not f.closed:
                    f.take_in(monotonic())
            socks = [f.conn.sock for f in crowd if not f.closed]
    except Exception as e:  # the main process reports what went wrong
        os.write(to_main, (json.dumps({"error": repr(e)}) + "\n").encode())
        status = 1
    os._exit(status)


def fork_process(body, *args):
    """body(*args, to_main, from_main) in a process of its own: (pid, read end, write end)."""
    up_r, up_w = os.pipe()
    down_r, down_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(up_r)
        os.close(down_w)
        body(*args, up_w, down_r)
    os.close(up_w)
    os.close(down_r)
    return pid, os.fdopen(up_r, "rb"), down_w


def start_workers(port, users, told_text, rate, seconds):
    """The worker processes, each with its pipes: (pid, read end, write end)."""
    citizens = list(range(FIRST_FLOODER, FIRST_FLOODER + users))
    groups = [citizens[i::WORKERS] for i in range(min(WORKERS, users))]
    return [fork_process(worker, port, group, told_text, rate, seconds) for group in groups]


def worker_line(up, what):
    line = up.readline()
    if not line:
        raise SystemExit("a helper process ended before %s" % what)
    return line


# -- the set-up -----------------------------------------------------------------------------------
def universe(path, users):
    citizens = [dict(number=BOT, name="Tolvane", password=BOT_PASSWORD),
                dict(number=PROBER, name="Asker", password="pw-%d" % PROBER)]
    citizens += [dict(number=c, name="Flooder%d" % c, password="pw-%d" % c)
                 for c in range(FIRST_FLOODER, FIRST_FLOODER + users)]
    rights = [dict(citizen=c["number"], rights=[50]) for c in citizens[1:]]
    with open(path, "w") as f:
        json.dump(dict(citizens=citizens, worlds=[dict(name=WORLD, size=32, caretakers=[BOT],
                                                         rights=rights)]), f)


def start_server(args):
    path = os.path.join(args.run, "universe.json")
    universe(path, args.users)
    server = subprocess.Popen(
        [os.path.join(args.build, "worldsim/server/tolvane-worldsim"), "--universe", path,
         "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
    m = re.match(r"listening on 127\.0\.0\.1:(\d+)", server.stdout.readline())
    if not m:
        server.kill()
        raise SystemExit("the world server did not start")
    return server, int(m.group(1))


def start_daemon(args, port):
    """The daemon's run folder (settings from data/tolvane.xml) and its PID once it wrote it."""
    bot = os.path.join(args.run, "bot")
    os.makedirs(bot)
    shutil.copy(os.path.join(args.source, "data/english.xml"), bot)
    with open(os.path.join(args.source, "data/tolvane.xml")) as f:
        text = f.read()
    for key, value in dict(World=WORLD, CitizenNumber=BOT, PrivilegePassword=BOT_PASSWORD,
                           UniPort=port, FloodCommands=FLOOD_COMMANDS,
                           FloodPeriod=FLOOD_PERIOD).items():
        text = re.sub(r'(name="%s">)[^<]*<' % key, r"\g<1>%s<" % value, text)
    # Every turn of 1 ms or more of processor time is logged: the bot's own cost under the flood.
    text = text.replace("</XmlConfigFile>", '<section name="Debug"><param type="bool" name="Turn">'
                        'true</param></section></XmlConfigFile>')
    with open(os.path.join(bot, "tolvane.xml"), "w") as f:
        f.write(text)
    subprocess.run([os.path.join(args.build, "tolvane")], cwd=bot, check=True,
                   timeout=30 * args.slow)
    deadline = monotonic() + 15 * args.slow
    while monotonic() < deadline:
        try:
            return int(open(os.path.join(bot, "tolvane2.pid")).read())
        except (OSError, ValueError):
            time.sleep(0.05)
    raise SystemExit("the daemon wrote no PID file")


def language_text(source, key):
    with open(os.path.join(source, "data/english.xml")) as f:
        return re.search(r'name="%s">([^<]*)<' % key, f.read()).group(1).encode()


def wait_for_bot(port, slow):
    inspect = wire.Conn(port)
    deadline = monotonic() + 20 * slow
    while monotonic() < deadline:
        avatars = inspect.call("inspect_avatars", world=WORLD)["avatars"]
        if any(a["citizen"] == BOT for a in avatars):
            return inspect
        time.sleep(0.1)
    raise SystemExit("the bot did not enter the world")


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


# -- the well-behaved user ------------------------------------------------------------------------
class Prober:
    """Asks t:version and times each answer; answers are matched to the asks oldest first."""

    def __init__(self, port, answer):
        self.conn, self.session = wire.login(port, PROBER, "pw-%d" % PROBER, "Asker", WORLD,
                                             0, 0)
        self.lines = wire.Stream(self.conn)
        self.answer = answer
        self.waiting = []      # send times of the asks not yet answered
        self.latencies = []    # (asked at, seconds) of each answered ask
        self.heard = []        # when each console message from the bot arrived

    def ask(self, now):
        self.lines.send(self.lines.request("say", message="t:version")[0])
        self.waiting.append(now)

    def take_in(self, now):
        for event in RE_CONSOLE.findall(self.lines.read()):
            self.heard.append(now)
            if self.answer in event and self.waiting:
                asked = self.waiting.pop(0)
                self.latencies.append((asked, now - asked))

    def warm_up(self, slow):
        """The bot answers before the flood: it knows every avatar that entered before."""
        deadline = monotonic() + 20 * slow
        next_ask = 0
        asks = 0
        while monotonic() < deadline:
            now = monotonic()
            if now >= next_ask and asks < 3:
                self.ask(now)
                asks += 1
                next_ask = now + 5 * slow
            select.select([self.conn.sock], [], [], 0.05)
            self.take_in(monotonic())
            if self.latencies:
                self.waiting, self.latencies, self.heard = [], [], []
                return
        raise SystemExit("the bot did not answer t:version before the flood")


# -- the world's pace -----------------------------------------------------------------------------
def pinger(port, to_main, from_main):
    """A process of its own asking the world cheap questions one at a time, as the bot sends its
    queued console messages: PING_BURST of them one after the other, each waiting for its answer,
    then a pause of PING_EVERY (the bot's turn), so it adds little to the load. That is the world's
    round trip under the flood as the bot meets it. A connection without an avatar, so it hears
    nothing else. Says "ready", asks until told to stop, then reports (asked at, seconds) of each
    question but the first of a burst: that one, sent after the pause, lands in the middle of one
    of the world's turns and waits for the next, as only the first of the bot's hundred a turn
    does."""
    status = 0
    try:
        conn = wire.Conn(port)
        os.write(to_main, b"ready\n")
        trips = []
        while not select.select([from_main], [], [], PING_EVERY)[0]:
            conn.call("inspect_stats", world=WORLD)
            for _ in range(PING_BURST - 1):
                asked = monotonic()
                conn.call("inspect_stats", world=WORLD)
                trips.append((asked, monotonic() - asked))
        os.write(to_main, (json.dumps(trips) + "\n").encode())
    except Exception as e:  # the main process reports what went wrong
        os.write(to_main, (json.dumps({"error": repr(e)}) + "\n").encode())
        status = 1
    os._exit(status)


def trip_mean(trips, start, end):
    """The mean round trip of the questions in flight at some time from start to end: what each
    message of the bot sent meanwhile may have waited, the world's long turns included (a client
    that sends one message after the other meets them as often as its messages do)."""
    during = [s for at, s in trips if at <= end and at + s >= start]
    return sum(during) / len(during) if during else 0.0


# -- the run --------------------------------------------------------------------------------------
def run(args):
    version = language_text(args.source, "version_message")
    server, port = start_server(args)
    daemon = None
    workers = []
    try:
        daemon = start_daemon(args, port)
        wait_for_bot(port, args.slow)
        workers = start_workers(port, args.users, language_text(args.source, "flood_message"),
                                args.rate, args.seconds)
        for _, up, _ in workers:
            line = worker_line(up, "logging in")
            if line != b"ready\n":
                raise SystemExit("a flooder process failed: %s" % line.decode().strip())
        prober = Prober(port, version)
        prober.warm_up(args.slow)
        workers.append(fork_process(pinger, port))
        if worker_line(workers[-1][1], "asking the world") != b"ready\n":
            raise SystemExit("the process asking the world failed to connect")
        rss = [rss_kb(daemon) or 0]
        start = monotonic() + 0.2
        for _, _, down in workers[:-1]:
            os.write(down, b"%.6f" % start)
        while monotonic() < start:
            time.sleep(0.01)
        next_ask = start
        next_sample = start
        end = start + args.seconds
        grace_end = end + max(args.answer_limit, 1.0)
        while True:
            now = monotonic()
            if now >= grace_end:
                break
            if now < end and now >= next_ask:
                prober.ask(now)
                next_ask += ASK_EVERY
            if now >= next_sample:
                rss.append(rss_kb(daemon) or 0)
                next_sample += 0.1
            select.select([prober.conn.sock], [], [], 0.01)
            prober.take_in(monotonic())
        os.write(workers[-1][2], b"stop")
        trips = json.loads(worker_line(workers[-1][1], "its round trips"))
        if isinstance(trips, dict):
            raise SystemExit("the process asking the world failed: %s" % trips["error"])
        flooders = []
        for _, up, _ in workers[:-1]:
            report = json.loads(worker_line(up, "its report"))
            if isinstance(report, dict):
                raise SystemExit("a flooder process failed: %s" % report["error"])
            flooders += report
        rss.append(rss_kb(daemon) or 0)
        os.kill(daemon, signal.SIGTERM)
        signalled = monotonic()
        stop = None
        while monotonic() - signalled < args.stop_cap:
            if gone(daemon):
                stop = monotonic() - signalled
                break
            time.sleep(0.02)
        if stop is None:
            os.kill(daemon, signal.SIGKILL)
        daemon = None
        return report_figures(args, start, grace_end, flooders, prober, trips, rss, stop)
    finally:
        for pid, _, down in workers:
            try:
                os.write(down, b"quit")
            except OSError:
                pass
        if daemon:
            try:
                os.kill(daemon, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid, _, _ in workers:
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass
        server.terminate()
        server.wait()


def bot_turns(run):
    """The processor time of each turn the daemon logged, ms."""
    try:
        with open(os.path.join(run, "bot/debug.log")) as f:
            return [float(m.group(1)) for m in re.finditer(r"^Turn ([\d.]+) ms$", f.read(), re.M)]
    except OSError:
        return []


def report_figures(args, start, grace_end, flooders, prober, trips, rss, stop):
    faults = []
    sent = sum(f["sent"] for f in flooders)
    taken = sum(f["taken"] for f in flooders)
    print("chat flood: %d users x %d lines/s x %g s, FloodCommands %d, FloodPeriod %d s; one user "
          "asks t:version every %g s" % (args.users, args.rate, args.seconds, FLOOD_COMMANDS,
                                         FLOOD_PERIOD, ASK_EVERY))
    print("lines sent %d, taken by the world %d" % (sent, taken))
    heard = sorted(sum((f["heard"] for f in flooders), prober.heard))
    # The flood lasts until the last flooder is ejected.
    flood_end = max([f["ejected"] for f in flooders if f["ejected"] is not None] or
                    [start + args.seconds])

    def own_share(begin, end):
        """What of the wait from begin to end is the bot's own: the wait less one world round
        trip for each console message of the bot heard meanwhile."""
        ahead = bisect.bisect_right(heard, end) - bisect.bisect_right(heard, begin)
        return end - begin - ahead * trip_mean(trips, begin, end)

    flood_trips = [s for at, s in trips if start <= at <= flood_end]
    print("flood until the last ejection: %.3f s; world round trip (one question at a time) "
          "meanwhile: median %.1f ms, mean %.1f ms, max %.1f ms, %d questions; console messages "
          "of the bot heard meanwhile: %d"
          % (flood_end - start, sorted(flood_trips + [0.0])[len(flood_trips) // 2] * 1000,
             trip_mean(trips, start, flood_end) * 1000, max(flood_trips + [0.0]) * 1000,
             len(flood_trips),
             bisect.bisect_right(heard, flood_end) - bisect.bisect_right(heard, start)))
    ejected = [f for f in flooders if f["ejected"] is not None and f["passed"] is not None]
    delays = [f["ejected"] - f["passed"] for f in ejected]
    shares = [own_share(f["passed"], f["ejected"]) for f in ejected]
    # A flooder not ejected by the flood's end, or an ask not answered by the grace's end, is a
    # fault only when the bot's own share of that wait is already past the limit; else the world
    # was too slow to let the bot get there, and the run cannot tell.
    unejected = [f for f in flooders if f["ejected"] is None]
    never = [f for f in unejected if f["passed"] is None or
             own_share(f["passed"], start + args.seconds) > args.eject_limit]
    undecided = len(unejected) - len(never)
    print("ejected: %d of %d flooders; delay after passing FloodCommands: max %s, mean %s; less "
          "the world's round trips for the messages sent meanwhile: max %s"
          % (len(delays), len(flooders), "%.3f s" % max(delays) if delays else "-",
             "%.3f s" % (sum(delays) / len(delays)) if delays else "-",
             "%.3f s" % max(shares) if shares else "-"))
    if never:
        faults.append("%d flooder(s) never ejected (%s)"
                      % (len(never), ", ".join(str(f["citizen"]) for f in never[:5]) +
                         (", ..." if len(never) > 5 else "")))
    late = [d for d in shares if d > args.eject_limit]
    if args.eject_limit and late:
        faults.append("%d ejection(s) later than %g s after passing FloodCommands, beyond the "
                      "world's round trips for the messages sent meanwhile"
                      % (len(late), args.eject_limit))
    unwarned = [f for f in ejected if f["unwarned"]]
    if unwarned:
        faults.append("%d flooder(s) ejected before hearing the flood message" % len(unwarned))
    answered = [f for f in flooders if f["after_told"]]
    if answered:
        faults.append("%d flooder(s) heard the bot after the flood message (%d messages): a line "
                      "past FloodCommands was answered"
                      % (len(answered), sum(f["after_told"] for f in answered)))
    closed = [f for f in flooders if f["closed"] and f["ejected"] is None]
    if closed:
        faults.append("%d flooder connection(s) closed unejected: %s"
                      % (len(closed), closed[0]["closed"]))
    asked = len(prober.latencies) + len(prober.waiting)
    worst = max([s for _, s in prober.latencies] + [0.0])
    answer_shares = [own_share(at, at + s) for at, s in prober.latencies]
    slow = [s for s in answer_shares if s > args.answer_limit]
    print("t:version: %d asked, %d answered, %d unanswered; answer latency max %s; less the "
          "world's round trips for the messages sent meanwhile: max %s"
          % (asked, len(prober.latencies), len(prober.waiting),
             "%.3f s" % worst if prober.latencies else "-",
             "%.3f s" % max(answer_shares) if answer_shares else "-"))
    unanswered = [at for at in prober.waiting if own_share(at, grace_end) > args.answer_limit]
    undecided += len(prober.waiting) - len(unanswered)
    if unanswered:
        faults.append("%d t:version ask(s) never answered" % len(unanswered))
    if undecided:
        print("undecided: %d ejection(s) or answer(s) still waited for when the run ended, behind "
              "messages the world was too slow to take; this run shows nothing of them"
              % undecided)
    if args.answer_limit and slow:
        faults.append("%d t:version answer(s) later than %g s, beyond the world's round trips for "
                      "the messages sent meanwhile" % (len(slow), args.answer_limit))
    turns = bot_turns(args.run)
    print("bot turns of 1 ms or more of processor time: %d, longest %.1f ms, together %.3f s"
          % (len(turns), max(turns + [0.0]), sum(turns) / 1000.0))
    peak = max(rss)
    print("VmRSS: start %.1f MB, peak %.1f MB, end %.1f MB (%d samples)"
          % (rss[0] / 1024.0, peak / 1024.0, rss[-1] / 1024.0, len(rss)))
    if args.rss_limit and peak > args.rss_limit * 1024:
        faults.append("peak VmRSS %.1f MB above %g MB" % (peak / 1024.0, args.rss_limit))
    if stop is None:
        print("SIGTERM: did not stop within %g s (killed)" % args.stop_cap)
        faults.append("the daemon did not stop within %g s of SIGTERM" % args.stop_cap)
    else:
        print("SIGTERM: stopped after %.2f s" % stop)
        if args.stop_limit and stop > args.stop_limit:
            faults.append("the daemon took %.2f s to stop, more than %g s" % (stop,
                                                                               args.stop_limit))
    for fault in faults:
        print("FAULT: " + fault)
    print("chat flood: %s" % ("ok" if not faults else "FAILED"))
    return 0 if not faults else 1


def main():
    p = argparse.ArgumentParser()
    for flag in ("--source", "--build", "--run"):
        p.add_argument(flag, required=True)
    p.add_argument("--users", type=int, default=20)
    p.add_argument("--rate", type=int, default=500)
    p.add_argument("--seconds", type=float, default=20)
    p.add_argument("--eject-limit", type=float, default=1.0)
    p.add_argument("--answer-limit", type=float, default=1.0)
    p.add_argument("--rss-limit", type=float, default=16.0, help="MB")
    p.add_argument("--stop-limit", type=float, default=10.0)
    p.add_argument("--stop-cap", type=float, default=60.0)
    p.add_argument("--slow", type=float, default=1.0,
                   help="factor on the set-up's waits (not on the limits)")
    args = p.parse_args()
    for name in ("source", "build", "run"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    try:
        return run(args)
    except (SystemExit, wire.Closed, subprocess.SubprocessError, OSError) as e:
        if isinstance(e, SystemExit) and isinstance(e.code, int):
            raise
        print("chat flood: set-up failed: %s" % e)
        return 2


if __name__ == "__main__":
    sys.exit(main())
