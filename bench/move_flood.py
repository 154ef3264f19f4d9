#!/usr/bin/env python3
"""move_flood.py BUILD [SECONDS [SIZE]]: a move flood on the real daemon and world server.

One user with terrain editing on jumps to a random cell 500 times a second for SECONDS (default
60) in a world of SIZE (default 1000); the daemon's VmRSS is sampled every second. Then another
user goes to a cell nobody has read and asks t:seed every 2 s until a marker is seeded (at most
120 s). Prints the moves sent, VmRSS at the start, its peak and end, and how long the seed took.
BUILD is a build folder (its tolvane and tolvane-worldsim are run as they are).
"""
import json
import os
import random
import shutil
import sys
import tempfile
import time
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "tests/soak"), os.path.join(ROOT, "tests/e2e/lib")]
import chat_flood as flood  # noqa: E402  (the world, the daemon and their helpers)
import wire  # noqa: E402

MOVES_A_SECOND = 500
SEED_LIMIT = 120


def world_of_size(size):
    """The flood's universe with a world of the given size."""
    made = flood.universe

    def universe(path, users):
        made(path, users)
        with open(path) as f:
            u = json.load(f)
        u["worlds"][0]["size"] = size
        with open(path, "w") as f:
            json.dump(u, f)
    flood.universe = universe


def avatar(port, citizen, name, x, z):
    conn, _ = wire.login(port, citizen, "pw-%d" % citizen, name, flood.WORLD, x, z)
    return wire.Stream(conn)


def say(stream, *lines):
    return b"".join(stream.request("say", message=line)[0] for line in lines)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(sys.argv[1])
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    world_of_size(size)
    run = tempfile.mkdtemp(prefix="tolvane-moves.")
    args = types.SimpleNamespace(run=run, build=build, source=ROOT, users=1, slow=1)
    server, port = flood.start_server(args)
    pid = None
    try:
        pid = flood.start_daemon(args, port)
        flood.wait_for_bot(port, 1)
        mover = avatar(port, flood.FIRST_FLOODER, "Runner", 0, 0)
        seeder = avatar(port, flood.PROBER, "Seeder", 5500, 5500)
        rnd = random.Random(7)
        start = time.monotonic()
        sent, begun, sampled, rss = 0, -1, 0, []
        while time.monotonic() - start < seconds:
            now = time.monotonic()
            batch = []
            # Moves are no activity: t:begin every 20 s keeps editing on for the whole flood.
            if int(now - start) // 20 != begun:
                begun = int(now - start) // 20
                batch.append(say(mover, "t:begin"))
            while sent < int((now - start) * MOVES_A_SECOND):
                x, z = rnd.randint(-size + 2, size - 3), rnd.randint(-size + 2, size - 3)
                batch.append(mover.request("move", x=x * 1000 + 500, y=0, z=z * 1000 + 500,
                                           yaw=0)[0])
                sent += 1
            mover.send(b"".join(batch))
            mover.read()
            seeder.read()
            if now - sampled >= 1:
                sampled = now
                rss.append(flood.rss_kb(pid) or 0)
            time.sleep(0.005)
        print("moves sent %d in %d s; VmRSS start %d kB, peak %d kB, end %d kB"
              % (sent, seconds, rss[0], max(rss), rss[-1]))

        cell = -(size - 10) * 1000 - 500
        seeder.send(seeder.request("move", x=cell, y=0, z=cell, yaw=0)[0])
        asked, seeded, next_ask = time.monotonic(), None, 0
        while time.monotonic() - asked < SEED_LIMIT and seeded is None:
            now = time.monotonic()
            if now >= next_ask:
                seeder.send(say(seeder, "t:begin", "t:seed"))
                next_ask = now + 2
            mover.read()
            if b"New marker seeded" in seeder.read():
                seeded = now - asked
            time.sleep(0.05)
        print("t:seed by another user after the flood: " +
              ("seeded after %.1f s" % seeded if seeded is not None
               else "not seeded within %d s" % SEED_LIMIT))
    finally:
        if pid:
            os.kill(pid, 15)
        server.kill()
        shutil.rmtree(run, ignore_errors=True)


if __name__ == "__main__":
    main()
