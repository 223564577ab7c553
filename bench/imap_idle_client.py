#!/usr/bin/env python3
"""A plain IMAP IDLE client, the floor of the station's IMAP alarm path on the same server.

Logs in over IMAPS, selects INBOX and waits in IDLE. Prints "ready" once the server accepted
the first IDLE, then "woke <ms since the epoch>" the moment each new message is announced
(an untagged EXISTS), and idles again. Ends when its input closes.

usage: imap_idle_client.py HOST PORT CAFILE USER PASSWORD
"""

import re
import select
import socket
import ssl
import sys
import time


class Lines:
    """Lines from a TLS socket, with a buffer of our own, so that a wait can tell whether one is
    already there."""

    def __init__(self, conn):
        self.conn = conn
        self.buf = b""

    def ready(self):
        return b"\n" in self.buf or self.conn.pending() > 0

    def readline(self):
        while b"\n" not in self.buf:
            data = self.conn.recv(65536)
            if not data:
                sys.exit("server closed the connection")
            self.buf += data
        line, _, self.buf = self.buf.partition(b"\n")
        return line + b"\n"


def main():
    host, port, cafile, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
    ctx = ssl.create_default_context(cafile=cafile)
    conn = ctx.wrap_socket(socket.create_connection((host, port), timeout=30), server_hostname=host)
    conn.settimeout(None)
    lines = Lines(conn)

    def quoted(text):
        return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'

    def command(tag, text):
        conn.sendall(("%s %s\r\n" % (tag, text)).encode("utf-8"))
        while True:
            line = lines.readline()
            if line.startswith(tag.encode() + b" "):
                if not line.startswith(tag.encode() + b" OK"):
                    sys.exit("%s failed: %r" % (text.split()[0], line))
                return

    lines.readline()  # greeting
    command("a1", "LOGIN %s %s" % (quoted(user), quoted(password)))
    command("a2", "SELECT INBOX")
    exists = re.compile(rb"^\* \d+ EXISTS")
    n = 3
    first = True
    while True:
        tag = "a%d" % n
        n += 1
        conn.sendall(("%s IDLE\r\n" % tag).encode())
        while not lines.readline().startswith(b"+"):
            pass
        if first:
            print("ready", flush=True)
            first = False
        woke = None
        while woke is None:
            if not lines.ready():
                readable, _, _ = select.select([conn, sys.stdin], [], [])
                if sys.stdin in readable and not sys.stdin.readline():
                    return  # input closed: the bench is done
                if conn not in readable:
                    continue
            if exists.match(lines.readline()):
                woke = time.time() * 1000.0
        print("woke %.3f" % woke, flush=True)
        conn.sendall(b"DONE\r\n")
        while not lines.readline().startswith(tag.encode() + b" "):
            pass


if __name__ == "__main__":
    main()
