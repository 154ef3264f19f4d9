"""latency.py - what a user waits for, measured on the real processes with no faults.

Two figures: the time from a user's marker build (the object_load request sent) to the world
server's terrain showing the marker's height at that corner, over BUILDS builds on distinct
corners; and the time from a whole-world hide or show of 50 markers (the chat line sent) to the
user's finished message, against the pacing limit's ideal of 50 / MaxCommands turns of 50 ms.
Prints p50 and p99 of each and whether they meet their goals; the status is 1 when one does not.

Usage: latency.py --source DIR --build DIR --run DIR [--builds N] [--cycles N]
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

import wire

MAX_COMMANDS = 5
TURN_MS = 50
HIDDEN = 50
BUILD_GOAL_MS = 20.0
HIDE_GOAL = 1.1


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def start(args):
    server = subprocess.Popen(
        [os.path.join(args.build, "worldsim/server/tolvane-worldsim"), "--universe",
         os.path.join(args.source, "data/demo-universe.json"), "--port", "0", "--quiet"],
        stdout=subprocess.PIPE, text=True)
    port = int(re.match(r"listening on 127\.0\.0\.1:(\d+)", server.stdout.readline()).group(1))
    bot = os.path.join(args.run, "bot")
    os.makedirs(bot)
    shutil.copy(os.path.join(args.source, "data/english.xml"), bot)
    text = open(os.path.join(args.source, "data/tolvane.xml")).read()
    for key, value in dict(UniPort=port, AlwaysEnableTerrain="true", FloodCommands=100000,
                           DisableTime=100000, WarnTime=99000,
                           MaxCommands=MAX_COMMANDS).items():
        text = re.sub(r'(name="%s">)[^<]*<' % key, r"\g<1>%s<" % value, text)
    open(os.path.join(bot, "tolvane.xml"), "w").write(text)
    subprocess.run([os.path.join(args.build, "tolvane")], cwd=bot, check=True, timeout=30)
    deadline = time.time() + 15
    while time.time() < deadline:
        try:
            return server, port, int(open(os.path.join(bot, "tolvane2.pid")).read())
        except (OSError, ValueError):
            time.sleep(0.05)
    raise SystemExit("the daemon wrote no PID file")


def until(probe, limit_s=5.0):
    """Milliseconds from now until probe() holds; None when it does not within the limit."""
    t0 = time.perf_counter()
    while not probe():
        if time.perf_counter() - t0 > limit_s:
            return None
    return (time.perf_counter() - t0) * 1000.0


def builds(user, inspect, count):
    """Build-to-terrain times in ms; corners walk the world row by row, heights all distinct."""
    times, lost = [], 0
    for i in range(count):
        x, z = i % 61 - 30, i // 61 - 30
        height = 1000 + i
        t0 = time.perf_counter()
        reply = user.call("object_load", object=dict(x=x * 1000, y=height, z=z * 1000,
                                                     model="terrain.rwx", description="3"))
        if reply["rc"] != 0:
            raise SystemExit("build refused: %s" % reply)
        waited = until(lambda: inspect.call("inspect_terrain", cell_x=x, cell_z=z)["height"] ==
                       height)
        user.drain()
        if waited is None:
            lost += 1
            continue
        times.append((time.perf_counter() - t0) * 1000.0)
    return times, lost


def hides(hider, inspect, cycles):
    """Times in ms from a whole-world hide or show of the hider's 50 markers to its finished
    message, each checked against the world: every one of them hidden or shown. None when the
    bot does not answer the chat commands."""
    for i in range(HIDDEN):
        hider.call("object_load", object=dict(x=(i % 10) * 3000 - 15000, y=200 + i,
                                               z=(i // 10) * 3000 + 12000, model="terrain.rwx",
                                               description="5"))
    time.sleep(1.0)
    hider.events.clear()
    hider.call("say", message="t:hide all")  # the first "all" asks for confirmation
    if hider.event("console_message", time.time() + 5) is None:
        return None  # this bot answers no chat commands
    time.sleep(0.5)
    times = []
    for c in range(cycles):
        word = "hide" if c % 2 == 0 else "show"
        hider.events.clear()
        hider.drain()
        hider.events.clear()
        t0 = time.perf_counter()
        hider.call("say", message="t:%s all" % word)
        deadline = time.time() + 30
        while True:
            event = hider.event("console_message", deadline)
            if event is None:
                raise SystemExit("no finished message after t:%s all" % word)
            if "Finished:" in event["message"]:
                break
        times.append((time.perf_counter() - t0) * 1000.0)
        objects = inspect.call("inspect_objects", all=True)["objects"]
        mine = [o for o in objects if o["model"] == "terrain.rwx" and o["y"] < 1000]
        hidden = sum(1 for o in mine if o["action"].lower() == "create visible no")
        if len(mine) != HIDDEN or hidden != (HIDDEN if word == "hide" else 0):
            raise SystemExit("after t:%s all: %d markers, %d hidden" % (word, len(mine), hidden))
    return times


def main():
    p = argparse.ArgumentParser()
    for flag in ("--source", "--build", "--run"):
        p.add_argument(flag, required=True)
    p.add_argument("--builds", type=int, default=1000)
    p.add_argument("--cycles", type=int, default=20)
    args = p.parse_args()
    for name in ("source", "build", "run"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    server, port, daemon = start(args)
    try:
        time.sleep(1.0)
        inspect = wire.Conn(port)
        hider, _ = wire.login(port, 102, "editor-demo", "", "demo", 0, 0, keep_events=True)
        user, _ = wire.login(port, 101, "builder-demo", "", "demo", 0, 0)
        time.sleep(1.0)
        hide_times = hides(hider, inspect, args.cycles)
        build_times, lost = builds(user, inspect, args.builds)
    finally:
        os.kill(daemon, signal.SIGTERM)
        server.terminate()
        server.wait()
    ideal = HIDDEN / MAX_COMMANDS * TURN_MS
    b50, b99 = percentile(build_times, 50), percentile(build_times, 99)
    print("build to terrain: %d builds, p50 %.2f ms, p99 %.2f ms (goal p99 < %.0f ms)%s"
          % (len(build_times), b50, b99, BUILD_GOAL_MS,
             ", %d never reached the terrain" % lost if lost else ""))
    ok = not lost and b99 < BUILD_GOAL_MS
    if hide_times:
        h50, h99 = percentile(hide_times, 50), percentile(hide_times, 99)
        print("hide or show of %d markers to the finished message: %d runs, p50 %.0f ms, "
              "p99 %.0f ms; ideal %.0f ms, p99 %.2f of it (goal %.1f)"
              % (HIDDEN, len(hide_times), h50, h99, ideal, h99 / ideal, HIDE_GOAL))
        ok = ok and h99 <= HIDE_GOAL * ideal
    else:
        print("hide of %d markers: not measured, the bot answers no chat commands" % HIDDEN)
        ok = False
    print("latency: %s" % ("goals met" if ok else "goal missed"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
