#!/usr/bin/env python3
"""HTTPS double of the online alarm service, for tests.

Listens on a free loopback port (127.0.0.1 and, where available, ::1 on the same port),
records every request and answers with scripted replies. A second port on 127.0.0.1 is a
plain HTTP proxy that tunnels CONNECT to the double's own port only; each CONNECT is recorded
as a request with method "CONNECT" and the target "host:port" as path.

Control runs over standard input and output, one JSON object per line:
  out, once at start:  {"ready": true, "port": P, "proxy_port": Q}
  in  {"cmd": "replies", "queue": [R, ...], "default": R}   -> {"ok": true}
  in  {"cmd": "requests"}                                 -> {"ok": true, "requests": [...]}
  in  {"cmd": "wait", "count": N, "timeout_ms": T}        -> {"ok": true, "count": K}
  in  {"cmd": "clear"}                                    -> {"ok": true}
  in  {"cmd": "quit"}  (or end of input)                  -> the double ends
A reply R is one of
  {"kind": "body", "status": 200, "body": "true", "lines": false}
      "lines": true streams the body line by line as chunks, with a short pause between them
  {"kind": "hang", "ms": 60000}   read the request, then answer nothing until ms have passed
  {"kind": "drop"}                read the request, then close the connection without a reply
Each recorded request: method, path, query, headers ([name, value] in order), body (latin-1
text of the raw bytes, so every byte survives), body_hex, time_ms (arrival, ms since the epoch).
"""

import argparse
import json
import select
import socket
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from socketserver import ThreadingMixIn

state_lock = threading.Condition()
requests = []
queue = []
default_reply = {"kind": "body", "status": 200, "body": "true"}
stopping = threading.Event()


def log(text):
    sys.stderr.write(time.strftime("%H:%M:%S ") + text + "\n")
    sys.stderr.flush()


def next_reply():
    with state_lock:
        if queue:
            return queue.pop(0)
        return default_reply


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "AlarmServiceDouble/1"

    def log_message(self, fmt, *args):
        log("%s %s" % (self.client_address[0], fmt % args))

    def handle_one(self):
        arrival = time.time() * 1000.0
        path, _, query = self.path.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        record = {
            "method": self.command,
            "path": path,
            "query": query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
            "body_hex": body.hex(),
            "time_ms": arrival,
        }
        reply = next_reply()
        with state_lock:
            requests.append(record)
            state_lock.notify_all()
        self.play(reply)

    def play(self, reply):
        kind = reply.get("kind", "body")
        if kind == "hang":
            stopping.wait(reply.get("ms", 60000) / 1000.0)
            self.close_connection = True
            return
        if kind == "drop":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        status = int(reply.get("status", 200))
        data = reply.get("body", "").encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Connection", "close")
        self.close_connection = True
        if reply.get("lines"):
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for piece in data.splitlines(keepends=True):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.02)
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        self.wfile.flush()

    do_GET = handle_one
    do_POST = handle_one


class TlsServer(ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    # The default backlog of 5 drops connections when many senders start at once; the
    # dropped SYN is retried only after a second or more.
    request_queue_size = 128

    def __init__(self, address, family, context):
        self.address_family = family
        self.context = context
        HTTPServer.__init__(self, address, Handler)

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        HTTPServer.server_bind(self)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that stalls or
        # refuses our certificate never blocks the others.
        try:
            request.settimeout(30)
            tls = self.context.wrap_socket(request, server_side=True)
            tls.settimeout(None)
        except (ssl.SSLError, OSError) as e:
            log("handshake failed: %s" % e)
            return
        try:
            Handler(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        log("connection error: %s" % (sys.exc_info()[1],))


class ProxyHandler(socketserver.BaseRequestHandler):
    """CONNECT tunnels to the double itself, nothing else."""

    def handle(self):
        conn = self.request
        conn.settimeout(30)
        reader = conn.makefile("rb", buffering=0)
        first = reader.readline(65536).decode("latin-1")
        headers = []
        while True:
            line = reader.readline(65536).decode("latin-1")
            if line in ("\r\n", "\n", ""):
                break
            name, _, value = line.partition(":")
            headers.append([name.strip(), value.strip()])
        parts = first.split()
        if len(parts) < 3 or parts[0] != "CONNECT":
            conn.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        target = parts[1]
        with state_lock:
            requests.append({"method": "CONNECT", "path": target, "query": "", "headers": headers,
                             "body": "", "body_hex": "", "time_ms": time.time() * 1000.0})
            state_lock.notify_all()
        host, _, port = target.rpartition(":")
        local = host == "localhost" or host.endswith(".localhost") or host in ("127.0.0.1", "[::1]")
        if not local or port != str(self.server.target_port):
            conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
        upstream.settimeout(None)
        conn.settimeout(None)
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        try:
            relay(conn, upstream)
        finally:
            upstream.close()


def relay(a, b):
    peers = {a: b, b: a}
    while not stopping.is_set():
        ready, _, _ = select.select(list(peers), [], [], 0.5)
        for s in ready:
            data = s.recv(65536)
            if not data:
                return
            peers[s].sendall(data)


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 128

    def __init__(self, target_port):
        self.target_port = target_port
        socketserver.ThreadingTCPServer.__init__(self, ("127.0.0.1", 0), ProxyHandler)

    def handle_error(self, request, client_address):
        log("proxy error: %s" % (sys.exc_info()[1],))


def bind_servers(context):
    """Both loopback families on the same free port; IPv6 only where the host has it."""
    for _ in range(50):
        v4 = TlsServer(("127.0.0.1", 0), socket.AF_INET, context)
        port = v4.server_address[1]
        try:
            v6 = TlsServer(("::1", port), socket.AF_INET6, context)
            return port, [v4, v6]
        except OSError as e:
            import errno
            if e.errno in (errno.EADDRNOTAVAIL, errno.EAFNOSUPPORT):
                return port, [v4]
            v4.server_close()  # port taken on ::1 by someone else: try another
    raise RuntimeError("no free port on both loopback addresses")


def reply_out(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def control_loop():
    global queue, default_reply
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            cmd = json.loads(line)
            name = cmd.get("cmd")
            if name == "replies":
                with state_lock:
                    queue = list(cmd.get("queue", []))
                    if "default" in cmd:
                        default_reply = cmd["default"]
                reply_out({"ok": True})
            elif name == "requests":
                with state_lock:
                    reply_out({"ok": True, "requests": requests})
            elif name == "wait":
                want = int(cmd.get("count", 1))
                deadline = time.monotonic() + int(cmd.get("timeout_ms", 5000)) / 1000.0
                with state_lock:
                    while len(requests) < want:
                        left = deadline - time.monotonic()
                        if left <= 0:
                            break
                        state_lock.wait(left)
                    count = len(requests)
                reply_out({"ok": True, "count": count})
            elif name == "clear":
                with state_lock:
                    requests.clear()
                reply_out({"ok": True})
            elif name == "quit":
                reply_out({"ok": True})
                return
            else:
                reply_out({"ok": False, "error": "unknown command"})
        except Exception as e:  # a bad command must not end the double
            reply_out({"ok": False, "error": str(e)})


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    args = ap.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)

    port, servers = bind_servers(context)
    proxy = ProxyServer(port)
    for s in servers + [proxy]:
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    log("listening on port %d (%d families), proxy on %d" % (port, len(servers), proxy.server_address[1]))
    reply_out({"ready": True, "port": port, "proxy_port": proxy.server_address[1]})
    try:
        control_loop()
    finally:
        stopping.set()
        log("stopping")
    # Daemon threads (hung replies included) end with the process.


if __name__ == "__main__":
    main()
