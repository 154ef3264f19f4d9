"""wire.py - one connection to tolvane-worldsim speaking its newline-delimited JSON protocol.

A Conn sends requests and waits for their replies; events that arrive meanwhile are read and
thrown away unparsed (the soak sees the world through inspection requests and the world's record
of what each avatar received, not through the events, which fault injection drops), unless the
Conn was made to keep them for event(). drain() reads whatever is waiting so the server never
holds back a client that stops reading. A Stream is the other way to use a connection, for
clients that send without waiting (floods): it sends whole blocks and hands back, without blocking,
every complete line that has arrived as one bytes block, for a regular expression to search.
"""
import collections
import json
import select
import socket
import time


class Closed(Exception):
    """The server closed the connection (fault injection, an ejection or a stop)."""


class Conn:
    def __init__(self, port, timeout=10.0, keep_events=False):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""
        self.pos = 0  # where the unread lines of buffer begin
        self.next_id = 1
        self.alive = True
        self.keep_events = keep_events
        self.events = collections.deque()

    def close(self):
        self.alive = False
        try:
            self.sock.close()
        except OSError:
            pass

    def _fill(self, block):
        self.sock.setblocking(block)
        try:
            data = self.sock.recv(1 << 20)
        except (BlockingIOError, InterruptedError):
            return False
        except (OSError, socket.timeout) as e:
            self.alive = False
            raise Closed(str(e))
        finally:
            self.sock.setblocking(True)
        if not data:
            self.alive = False
            raise Closed("closed by the server")
        self.buffer = self.buffer[self.pos:] + data
        self.pos = 0
        return True

    def _lines(self):
        # An offset into the buffer, not a slice per line: a flood brings thousands of lines a read.
        while True:
            newline = self.buffer.find(b"\n", self.pos)
            if newline < 0:
                return
            line, self.pos = self.buffer[self.pos:newline], newline + 1
            yield line

    def drain(self):
        """Reads and discards what has arrived; raises Closed once the connection is gone."""
        while self._fill(False):
            self.pos = self.buffer.rfind(b"\n") + 1

    def call(self, op, **fields):
        """Sends one request and returns its reply as a dict (rc 0 or not)."""
        request_id = self.next_id
        self.next_id += 1
        fields.update(op=op, id=request_id)
        try:
            self.sock.sendall((json.dumps(fields) + "\n").encode())
        except OSError as e:
            self.alive = False
            raise Closed(str(e))
        while True:
            for line in self._lines():
                # Replies lead with their "reply" key; everything else is an event.
                if not line.startswith(b'{"reply"'):
                    if self.keep_events:
                        self.events.append(line)
                    continue
                reply = json.loads(line)
                if reply.get("id") == request_id:
                    return reply
            self._fill(True)


    def event(self, name, deadline):
        """The next event of that name (a dict) arriving before the deadline (time.time()), or
        None; other events are passed over."""
        while True:
            while self.events:
                event = json.loads(self.events.popleft())
                if event.get("event") == name:
                    return event
            left = deadline - time.time()
            if left <= 0:
                return None
            if not select.select([self.sock], [], [], left)[0]:
                return None
            self._fill(True)
            for line in self._lines():
                if not line.startswith(b'{"reply"'):
                    self.events.append(line)


class Stream:
    """A connection's socket for sending without waiting: send() writes a block of requests,
    read() returns every complete line that has arrived (one bytes block) without blocking."""

    def __init__(self, conn):
        self.conn = conn
        self.rest = b""
        self.ids = 1000000  # request numbers clear of those the Conn used

    def read(self):
        """Raises Closed when the server closed the connection."""
        sock = self.conn.sock
        chunks = [self.rest, self.conn.buffer[self.conn.pos:]]  # what the Conn had read
        self.conn.buffer, self.conn.pos = b"", 0
        sock.setblocking(False)
        try:
            while True:
                data = sock.recv(1 << 20)
                if not data:
                    self.conn.alive = False
                    raise Closed("closed by the server")
                chunks.append(data)
        except (BlockingIOError, InterruptedError):
            pass
        except OSError as e:
            self.conn.alive = False
            raise Closed(str(e))
        finally:
            sock.setblocking(True)
        block = b"".join(chunks)
        end = block.rfind(b"\n") + 1
        self.rest = block[end:]
        return block[:end]

    def request(self, op, **fields):
        """The line of a request (bytes) and its number."""
        self.ids += 1
        fields.update(op=op, id=self.ids)
        return (json.dumps(fields, separators=(",", ":")) + "\n").encode(), self.ids

    def send(self, data):
        try:
            self.conn.sock.sendall(data)
        except OSError as e:
            self.conn.alive = False
            raise Closed(str(e))


def login(port, citizen, password, name, world, x, z, bot=False, keep_events=False):
    """An avatar in the world: a Conn after login and enter, and its session number."""
    conn = Conn(port, keep_events=keep_events)
    fields = dict(citizen=citizen, name=name, bot=bot)
    if citizen:
        fields["password"] = password
    reply = conn.call("login", **fields)
    if reply["rc"] != 0:
        conn.close()
        raise Closed("login %s: rc %d %s" % (name, reply["rc"], reply.get("error", "")))
    session = reply["session"]
    reply = conn.call("enter", world=world, x=x, y=0, z=z)
    if reply["rc"] != 0:
        conn.close()
        raise Closed("enter %s: rc %d %s" % (name, reply["rc"], reply.get("error", "")))
    return conn, session
