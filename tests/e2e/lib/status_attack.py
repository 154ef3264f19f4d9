"""The status server attacked while a user edits: 200 connections that send their request a byte
a second, a 1 MB header, malformed requests and paths with "..", all at once for DURATION seconds.
Meanwhile Editor (citizen 102, editing on) builds a marker on a fresh corner and asks t:version,
and both must be answered; the status server's /healthz must still answer. Afterwards the bot's
figures (markers, users, cells known) must be what they were plus Editor's one marker, and no
answer may hold the settings file's text.

Usage: status_attack.py STATUS_PORT WORLD_PORT SOURCE_DIR DURATION"""
import socket
import sys
import threading
import time
import urllib.request

sys.path.insert(0, sys.argv[3] + "/tests/soak")
import wire  # noqa: E402

status, world, duration = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[4])
base = "http://127.0.0.1:%d" % status
failures = []


def figures():
    text = urllib.request.urlopen(base + "/metrics", timeout=10).read().decode()
    keep = ("tolvane_markers ", "tolvane_users ", "tolvane_cache_cells ")
    return {line.split()[0]: float(line.split()[1]) for line in text.splitlines()
            if line.startswith(keep)}


def slow(count, request):
    """count connections sending request a byte a second until the time is up."""
    socks = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", status), timeout=5)
        socks.append(s)
    end = time.time() + duration
    i = 0
    while time.time() < end:
        for s in list(socks):
            try:
                s.send(request[i % len(request):i % len(request) + 1])
            except OSError:
                socks.remove(s)
        i += 1
        time.sleep(1)
    for s in socks:
        s.close()


def answer(raw, limit=2_000_000):
    """Sends raw bytes as one request; what came back before the server closed or 5 s passed."""
    s = socket.create_connection(("127.0.0.1", status), timeout=5)
    try:
        s.sendall(raw)
    except OSError:
        pass  # the server may close before the whole request is in
    got = b""
    try:
        while len(got) < limit:
            part = s.recv(65536)
            if not part:
                break
            got += part
    except OSError:
        pass
    s.close()
    return got


def hostile():
    header = b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (1 << 20) + b"\r\n\r\n"
    cases = [
        (header, (b" 413 ", b" 431 ", b" 400 ", b"")),
        (b"GARBAGE\r\n\r\n", (b" 400 ", b"")),
        (b"\x00\xff\x16\x03\x01\x02\x00" * 50, (b" 400 ", b"")),
        (b"GET\r\n\r\n", (b" 400 ", b"")),
        (b"GET / HTTP/9.9\r\nHost: x\r\n\r\n", (b" 505 ", b" 400 ", b"")),
        (b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", (b" 405 ",)),
    ]
    for path in (b"/../tolvane.xml", b"/../../etc/passwd", b"/%2e%2e/tolvane.xml",
                 b"/..%2ftolvane.xml", b"/./../log.txt", b"/metrics/../tolvane.xml"):
        cases.append((b"GET " + path + b" HTTP/1.1\r\nHost: x\r\n\r\n", (b" 404 ", b" 400 ")))
    while time.time() < end:
        for raw, codes in cases:
            got = answer(raw)
            status_line = got.split(b"\r\n", 1)[0]
            if not any(code in status_line + b" " if code else not got for code in codes):
                failures.append("%r... answered %r" % (raw[:40], status_line))
            if b"PrivilegePassword" in got or b"root:" in got:
                failures.append("%r... gave a file away" % raw[:40])
        time.sleep(0.2)


def user():
    conn, session = wire.login(world, 102, "editor-demo", "Editor", "demo", 0, 0)
    assert conn.call("say", message="t:begin")["rc"] == 0
    time.sleep(duration / 3)
    built = conn.call("object_load", object=dict(x=-20000, y=333, z=-20000, model="terrain.rwx",
                                                 description="3"))
    assert built["rc"] == 0, built
    wanted = time.time() + 15
    while conn.call("inspect_terrain", world="demo", cell_x=-20, cell_z=-20)["height"] != 333:
        if time.time() > wanted:
            failures.append("the bot did not set Editor's marker's terrain during the attack")
            break
        time.sleep(0.1)
    assert conn.call("say", message="t:version")["rc"] == 0
    wanted = time.time() + 15
    while not any("ersion" in r["text"] for r in
                  conn.call("inspect_received", world="demo", session=session)["received"]):
        if time.time() > wanted:
            failures.append("the bot did not answer t:version during the attack")
            break
        time.sleep(0.1)
    users.append(conn)  # stays in the world for the figures after the attack


users = []
before = figures()
end = time.time() + duration
threads = [threading.Thread(target=slow, args=(100, b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")),
           threading.Thread(target=slow, args=(100, b"GET /metrics HTTP/1.1\r\nX: " + b"y" * 40)),
           threading.Thread(target=hostile), threading.Thread(target=user)]
for t in threads:
    t.start()
time.sleep(3)
try:
    code = urllib.request.urlopen(base + "/healthz", timeout=10).status
    if code != 200:
        failures.append("/healthz answered %d during the attack" % code)
except OSError as e:
    failures.append("/healthz during the attack: %s" % e)
for t in threads:
    t.join()
after = figures()
expected = dict(before)
expected["tolvane_markers"] += 1
expected["tolvane_users"] += 1
if after["tolvane_markers"] != expected["tolvane_markers"] or \
        after["tolvane_users"] != expected["tolvane_users"] or \
        after["tolvane_cache_cells"] < before["tolvane_cache_cells"]:
    failures.append("the bot's figures went from %s to %s" % (before, after))
if failures:
    sys.exit("\n".join(failures))
print("attack withstood")
