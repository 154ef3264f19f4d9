"""crowd.py - the soak's hostile crowd, a process of its own so that its rate holds whatever the
soak's own loop is doing.

Chat flooders (citizens named Spammer, with terrain rights) say RATE "t:" lines a second until
they are ejected (the "ejected" event, or a say refused as not in the world when the world
dropped that event), wait out the bar and enter again. Move flooders (citizens named Runner, with
terrain rights) switch terrain editing on and move to a new cell RATE times a second, sweeping the
whole world, for the whole run (saying t:begin again now and then, should editing time out).
The world drops events, an avatar's entry among them, and the bot ignores a stranger: so after
each entry a member first says one line and floods only once the bot answered it (t:version, or
the Runner's t:begin), else it logs in again. A chat flood that goes on BURST_LIMIT seconds without
an ejection counts against the bot when the bot answered some of its lines (it knew the flooder),
else (its entry was lost when the bot came back after a disconnect) it is counted apart; either
way the flooder logs in again.

Reads "stop" on standard input, then leaves the world and writes its report (one JSON list, or
{"error": TEXT}) on standard output.

Usage: crowd.py --port P --world NAME --size CELLS --bar SECONDS --citizens JSON
"""
import argparse
import json
import re
import select
import sys
from time import monotonic

import wire
from avatars import T_ENABLE, T_VERSION

RATE = 500
BURST_LIMIT = 10.0
ANSWER_WAIT = 3.0
BEGIN_EVERY = 20.0
ROLES = ("Spammer", "Runner")
# A chat flood's lines: none of them is answered like the line said before it.
LINES = ["t:stats", "t:hide", "t:sessions", "t:show", "t:stats mem", "t:clickmode",
         "t:frobnicate", "t:detach", "t:help"]
RE_REPLY = re.compile(rb'\{"reply":"(\w+)","id":(\d+),"rc":(\d+)')
RC_NOT_IN_WORLD, RC_BARRED = 7, 15


def role(name):
    return re.sub(r"\d+$", "", name)


class Member:
    """One flooder: away (ejected, or between logins), asking (its first line awaits the bot's
    answer) or flooding."""

    def __init__(self, args, citizen, password, name):
        self.args, self.citizen, self.password, self.name = args, citizen, password, name
        self.role = role(name)
        self.first, self.answer = (("t:version", T_VERSION) if self.role == "Spammer" else
                                   ("t:begin", T_ENABLE))
        self.answer = self.answer.encode()
        self.conn = self.stream = None
        self.state, self.since = "away", 0.0
        self.enter_id = None       # the enter request awaiting its reply, when ejected
        self.paced = 0             # lines or moves of the current flood
        self.heard = False         # the bot answered a line of the current flood
        self.sent = self.floods = self.ejections = self.unejected = self.unheard = 0
        self.logins = 0
        self.longest = None        # seconds from a flood's start to its ejection, at most
        self.cell = 0
        self.next_begin = 0.0
        self.login(monotonic())

    def login(self, now):
        if self.conn:
            self.conn.close()
        self.logins += 1
        self.conn, _ = wire.login(self.args.port, self.citizen, self.password, self.name,
                                  self.args.world, 0, 0)
        self.stream = wire.Stream(self.conn)
        self.ask(now)

    def ask(self, now):
        self.stream.send(self.stream.request("say", message=self.first)[0])
        self.state, self.since = "asking", now

    def send(self, lines):
        if lines:
            self.stream.send(b"".join(lines))
            self.sent += len(lines)

    def act(self, now):
        if self.state == "asking" and now - self.since > ANSWER_WAIT:
            self.login(now)
        elif self.state == "away" and self.enter_id is None and now >= self.since:
            line, self.enter_id = self.stream.request("enter", world=self.args.world, x=0, y=0,
                                                      z=0)
            self.stream.send(line)
        elif self.state == "flooding":
            due = max(0, int((now - self.since) * RATE) + 1 - self.paced)
            self.paced += due
            if self.role == "Spammer":
                if now - self.since > BURST_LIMIT:
                    if self.heard:
                        self.unejected += 1
                    else:
                        self.unheard += 1
                    self.login(now)
                    return
                self.send([self.stream.request("say", message=LINES[i % len(LINES)])[0]
                           for i in range(self.sent, self.sent + due)])
                return
            lines = []
            if now >= self.next_begin:
                self.next_begin = now + BEGIN_EVERY
                lines.append(self.stream.request("say", message="t:begin")[0])
            side = 2 * self.args.size + 1
            for _ in range(due):
                self.cell = (self.cell + 1) % (side * side)
                x, z = self.cell % side - self.args.size, self.cell // side - self.args.size
                lines.append(self.stream.request("move", x=x * 1000 + 500, y=0,
                                                 z=z * 1000 + 500)[0])
            self.send(lines)

    def take_in(self, now):
        block = self.stream.read()
        answered = self.answer in block
        if self.state == "asking" and answered:
            self.state, self.since, self.paced, self.heard = "flooding", now, 0, False
            self.floods += 1
            self.next_begin = now + BEGIN_EVERY
            return
        if self.state == "flooding" and b'{"event":"console_message"' in block:
            self.heard = True
        ejected = self.state == "flooding" and b'{"event":"ejected"' in block
        for op, request_id, rc in RE_REPLY.findall(block):
            rc = int(rc)
            if op == b"say" and rc == RC_NOT_IN_WORLD and self.state == "flooding":
                ejected = True
            elif op == b"enter" and int(request_id) == self.enter_id:
                self.enter_id = None
                if rc == 0:
                    self.ask(now)
                else:
                    self.since = now + (1.0 if rc == RC_BARRED else 3.0)
        if ejected:
            self.ejections += 1
            self.longest = max(self.longest or 0.0, now - self.since)
            self.state, self.since = "away", now + self.args.bar

    def report(self):
        return dict(name=self.name, role=self.role, sent=self.sent, floods=self.floods,
                    ejections=self.ejections, unejected=self.unejected, unheard=self.unheard,
                    logins=self.logins, longest=self.longest)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--world", required=True)
    p.add_argument("--size", type=int, required=True)
    p.add_argument("--bar", type=float, required=True)
    p.add_argument("--citizens", required=True, help="JSON list of [number, password, name]")
    args = p.parse_args()
    crowd = [Member(args, *c) for c in json.loads(args.citizens)]
    print("ready", flush=True)
    while not select.select([sys.stdin], [], [], 0)[0]:
        now = monotonic()
        for m in crowd:
            m.act(now)
        readable = select.select([m.conn.sock for m in crowd], [], [], 0.004)[0]
        now = monotonic()
        for m in crowd:
            if m.conn.sock in readable:
                m.take_in(now)
    for m in crowd:
        m.conn.close()
    print(json.dumps([m.report() for m in crowd]), flush=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except wire.Closed as e:
        print(json.dumps({"error": str(e)}), flush=True)
        sys.exit(1)
