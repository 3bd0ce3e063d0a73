#!/usr/bin/env python3
"""Local HTTP(S) server for the tests and benchmarks.

Serves the files below --root on 127.0.0.1 (HTTP/1.1, keep-alive) and writes
the port it listens on to --port-file once it accepts connections. Every
request is appended to --log as "METHOD /path". A few path prefixes change
how a file is served:

  /redirect/N/<path>   302 to /redirect/N-1/<path>, and /redirect/0/<path> to /<path>
  /redirect-to?url=U   302 to U (any scheme)
  /no-head/<path>      HEAD answered with 405, GET as usual
  /no-length/<path>    the file without Content-Length, the connection closed after it
  /unsized-get/<path>  HEAD with Content-Length, GET as /no-length/
  /length/V/<path>     Content-Length: V (V as written, percent-decoded) for HEAD and GET,
                       the whole file sent, then the connection closed
  /head-length/N/<path> HEAD with Content-Length: N, GET as usual
  /drop/<path>         Content-Length of the whole file, half of it sent, then the connection closed
  /stall/<path>        Content-Length of the whole file, half of it sent, then nothing more
  /hang/<path>         the request is read and never answered
  /hang-get/<path>     HEAD as usual, GET read and never answered
  /trickle/<path>      Content-Length of the whole file, then 64 bytes every 0.1 s (640 bytes/s,
                       below the clients' floor of 1 KiB/s)
  /gate/NAME/<path>    Content-Length of the whole file, then the body at 4 KiB/s until a file
                       NAME exists in --root, then the rest at once. A late wake-up sends all
                       that is due, so however loaded the machine, the body stays above the
                       clients' floor, and a file larger than 4 KiB for every second a test
                       may run ends only once the test lets it.
  /status/<code>       that status with a short body
  /endless             200 without Content-Length, then bytes without end (until the client
                       goes away)
  /echo-agent          the request's User-Agent as the body

"Never" is meant: a stalled or hanging request waits until the server ends.
"""
import argparse
import http.server
import os
import shutil
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

COPY_CHUNK = 1 << 20
TRICKLE_BYTES = 64
TRICKLE_PAUSE = 0.1
GATE_BYTES_PER_SECOND = 4096
GATE_LOOK = 0.05  # seconds between looks for the gate's file


def wait_until_stopped():
    """Holds a request's thread until the server ends (by its signal)."""
    threading.Event().wait()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "GlimmerfenTestServer/1.0"

    def log_message(self, fmt, *args):  # quiet on stderr
        pass

    def record(self):
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(f"{self.command} {self.path}\n")

    def do_HEAD(self):
        self.record()
        self.answer(send_body=False)

    def do_GET(self):
        self.record()
        self.answer(send_body=True)

    # -- routing -------------------------------------------------------------

    def answer(self, send_body):
        parsed = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parsed.path)
        if path == "/redirect-to":
            target = urllib.parse.parse_qs(parsed.query).get("url", [""])[0]
            return self.redirect(target)
        if path.startswith("/redirect/"):
            rest = path[len("/redirect/"):]
            count, _, tail = rest.partition("/")
            hops = int(count)
            return self.redirect(f"/redirect/{hops - 1}/{tail}" if hops > 0 else f"/{tail}")
        if path == "/endless":
            return self.endless(send_body)
        if path == "/echo-agent":
            return self.text(200, self.headers.get("User-Agent", ""), send_body)
        if path.startswith("/status/"):
            return self.simple(int(path[len("/status/"):]), send_body)
        if path.startswith("/no-head/"):
            if not send_body:
                return self.simple(405, False)
            return self.serve_file(path[len("/no-head/"):], send_body)
        if path.startswith("/no-length/"):
            return self.serve_file(path[len("/no-length/"):], send_body, with_length=False)
        if path.startswith("/unsized-get/"):
            return self.serve_file(path[len("/unsized-get/"):], send_body, with_length=not send_body)
        if path.startswith("/length/"):
            value, _, tail = path[len("/length/"):].partition("/")
            return self.serve_file(tail, send_body, length_text=value)
        if path.startswith("/head-length/"):
            value, _, tail = path[len("/head-length/"):].partition("/")
            return self.serve_file(tail, send_body, length_text=None if send_body else value)
        if path.startswith("/drop/"):
            return self.serve_file(path[len("/drop/"):], send_body, cut="drop")
        if path.startswith("/stall/"):
            return self.serve_file(path[len("/stall/"):], send_body, cut="stall")
        if path.startswith("/hang/") or (path.startswith("/hang-get/") and send_body):
            wait_until_stopped()
            self.close_connection = True
            return None
        if path.startswith("/hang-get/"):
            return self.serve_file(path[len("/hang-get/"):], send_body)
        if path.startswith("/trickle/"):
            return self.serve_file(path[len("/trickle/"):], send_body, cut="trickle")
        if path.startswith("/gate/"):
            name, _, tail = path[len("/gate/"):].partition("/")
            return self.serve_file(tail, send_body, cut="gate", gate=os.path.join(self.server.root, name))
        return self.serve_file(path.lstrip("/"), send_body)

    # -- answers -------------------------------------------------------------

    def redirect(self, location):
        # A body, as many servers send one, that the client must not take for the file.
        body = f"moved to {location}\n".encode()
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def endless(self, send_body):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        if not send_body:
            return
        piece = b" " * COPY_CHUNK
        while True:
            self.wfile.write(piece)

    def simple(self, code, send_body):
        return self.text(code, f"status {code}\n", send_body)

    def text(self, code, text, send_body):
        body = text.encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def serve_file(self, relative, send_body, with_length=True, cut=None, length_text=None, gate=None):
        root = os.path.realpath(self.server.root)
        full = os.path.realpath(os.path.join(root, relative))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            return self.simple(404, send_body)
        size = os.path.getsize(full)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length_text is not None:
            # Whatever the value says, the body is the whole file and the
            # connection's end marks its end.
            self.send_header("Content-Length", length_text)
            self.send_header("Connection", "close")
            self.close_connection = True
        elif with_length:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if not send_body:
            return None
        with open(full, "rb") as source:
            if cut is None:
                self.send_whole(source)
                return None
            if cut == "trickle":
                return self.send_slowly(source)
            if cut == "gate":
                return self.send_until_let_through(source, gate)
            self.wfile.write(source.read(size // 2))
            self.wfile.flush()
            if cut == "stall":
                wait_until_stopped()
            self.close_connection = True
        return None

    def send_slowly(self, source):
        while piece := source.read(TRICKLE_BYTES):
            self.wfile.write(piece)
            self.wfile.flush()
            time.sleep(TRICKLE_PAUSE)

    def send_until_let_through(self, source, gate):
        start, sent = time.monotonic(), 0
        while not os.path.exists(gate):
            due = int((time.monotonic() - start) * GATE_BYTES_PER_SECOND) - sent
            if due > 0:
                chunk = source.read(due)
                if not chunk:
                    return
                self.wfile.write(chunk)
                self.wfile.flush()
                sent += len(chunk)
            time.sleep(GATE_LOOK)
        shutil.copyfileobj(source, self.wfile, COPY_CHUNK)

    def send_whole(self, source):
        self.wfile.flush()
        if isinstance(self.connection, ssl.SSLSocket):
            shutil.copyfileobj(source, self.wfile, COPY_CHUNK)
        else:
            self.connection.sendfile(source)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that stop reading (a cancelled download) are expected.
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.root = args.root
    server.log_path = args.log
    server.log_lock = threading.Lock()
    open(args.log, "w").close()
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    # The port file appears whole, and only once the socket listens.
    temp = args.port_file + ".tmp"
    with open(temp, "w", encoding="ascii") as out:
        out.write(str(server.server_address[1]))
    os.replace(temp, args.port_file)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
