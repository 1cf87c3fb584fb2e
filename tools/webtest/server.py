#!/usr/bin/env python3
"""A scripted HTTP server on the loopback for the web request tests and benchmarks.

    server.py --bind 127.0.0.1 --port 0 --port-file <file> [--tls <cert> <key>] [--proxy] [--files DIR] [--exit-with-parent]

Writes the port it listens on to the port file once it accepts connections, then serves until
it is stopped (SIGTERM), or, with --exit-with-parent, until the process that started it is gone (a
test that crashed leaves no server behind). Routes:
  /hello                 200 "hello"
  /r<n>                  n 302s, then /hello (absolute Locations; "?rel=1" sends relative ones)
  /redirect?code=C&to=P  status C with "Location: P" (absolute when P starts with "/")
  /nolocation            302 without a Location header
  /file-redirect         302 to file:///etc/hostname
  /missing               404 with the body "not found"
  /echo                  200 "<method> <body length> <body>"
  /bytes?n=N             N bytes, byte i being i % 251 (chunk=K sends them in K-byte writes)
  /biglength             announces Content-Length 2^40, sends 10 bytes and closes
  /drop?n=N              announces 2N bytes, sends N and closes
  /delay?ms=M            200 "ok" after M milliseconds
  /count                 the number of requests served so far
  /requests              one line per request served: "<method> <target> <body length>"
  /t.png                 a 64 x 32 RGBA PNG whose pixel in column x of row y (top row 0) is
                         (4x, 8y, 3x + 5y, 255)
  /headers               200 with the request's header lines as its body
  /<name>                with --files DIR, any other path names the file DIR/<name>: "chunk=K" writes
                         it in K-byte pieces ("pause=M" waits M milliseconds between them), "drop=N"
                         announces its length but closes after N bytes, "status=S" answers S
  /hits/<name>           the number of requests for /<name> so far
  /collect/<name>        records the request (method, headers, body) under name and answers the
                         next scripted code for name (200 once the script is used up), after
                         "ms=M" milliseconds when given
  /script/<name>?codes=C1,C2,...  sets the codes /collect/<name> answers in turn
  /collected/<name>      the records of /collect/<name> (and /etag/<name>) as a JSON array of
                         {"method", "headers" (names in lower case), "body"}
  /etag/<name>?tag=T&spell=S&code=C&body=B  answers 304 when "If-None-Match" equals T, otherwise
                         C (200) with body B and the header S (ETag) holding T; recorded as above
With --proxy, absolute-form request lines ("GET http://host/path") are answered by the server
itself with 200 "proxied <target>" and recorded, as a forward proxy would see them.
"""
import argparse
import json
import struct
import zlib
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

LOCK = threading.Lock()
RECORDS = []


def pattern(start, count):
    return bytes((i % 251) for i in range(start, start + count))


BLOCK = pattern(0, 251 * 256)
HITS = {}
COLLECTED = {}
SCRIPTS = {}


def make_png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


TEST_PNG = make_png(64, 32, lambda x, y: (4 * x, 8 * y, (3 * x + 5 * y) % 256, 255))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Each response goes out as its header block and then its body: without this, the body waits
    # for the acknowledgement of the headers, which a client on a kept-alive connection delays.
    disable_nagle_algorithm = True
    server_version = "WebTest/1.0"

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                line = self.rfile.readline()
                if not line:
                    # An aborted upload closes its connection inside the body: a hang-up too.
                    raise ConnectionAbortedError("the client closed the connection inside a chunked body")
                size = int(line.strip().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def absolute(self, path):
        if not path.startswith("/"):
            return path
        scheme = "https" if self.server.tls else "http"
        return "%s://%s%s" % (scheme, self.headers.get("Host", "127.0.0.1"), path)

    def handle_any(self):
        body = self.read_body()
        with LOCK:
            RECORDS.append("%s %s %d" % (self.command, self.path, len(body)))
            served = len(RECORDS)
        if self.server.proxy and self.path.startswith(("http://", "https://")):
            self.reply(200, ("proxied " + self.path).encode())
            return
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        path = url.path
        if path == "/hello":
            self.reply(200, b"hello", [("Content-Type", "text/plain")])
        elif path.startswith("/r") and path[2:].isdigit():
            n = int(path[2:])
            target = "/hello" if n <= 1 else "/r%d" % (n - 1)
            if n == 0:
                self.reply(200, b"hello", [("Content-Type", "text/plain")])
            elif query.get("rel"):
                self.reply(302, b"moved", [("Location", "hello" if n <= 1 else "r%d?rel=1" % (n - 1))])
            else:
                self.reply(302, b"moved", [("Location", self.absolute(target))])
        elif path == "/redirect":
            self.reply(int(query.get("code", "302")), b"moved", [("Location", self.absolute(query.get("to", "/hello")))])
        elif path == "/nolocation":
            self.reply(302, b"moved")
        elif path == "/file-redirect":
            self.reply(302, b"moved", [("Location", "file:///etc/hostname")])
        elif path == "/missing":
            self.reply(404, b"not found", [("Content-Type", "text/plain")])
        elif path == "/echo":
            self.reply(200, b"%s %d " % (self.command.encode(), len(body)) + body)
        elif path == "/bytes":
            self.send_bytes(int(query.get("n", "0")), int(query.get("chunk", "0")))
        elif path == "/biglength":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/drop":
            n = int(query.get("n", "100"))
            self.send_response(200)
            self.send_header("Content-Length", str(2 * n))
            self.end_headers()
            self.wfile.write(pattern(0, n))
            self.wfile.flush()
            self.close_connection = True
        elif path == "/delay":
            time.sleep(int(query.get("ms", "100")) / 1000.0)
            self.reply(200, b"ok")
        elif path == "/count":
            self.reply(200, str(served).encode())
        elif path == "/t.png":
            self.reply(200, TEST_PNG, [("Content-Type", "image/png")])
        elif path == "/headers":
            self.reply(200, str(self.headers).encode())
        elif path.startswith("/collect/"):
            name = path[len("/collect/"):]
            self.collect(name, body)
            with LOCK:
                codes = SCRIPTS.get(name, [])
                code = codes.pop(0) if codes else 200
            time.sleep(int(query.get("ms", "0")) / 1000.0)
            self.reply(code, b"{}")
        elif path.startswith("/script/"):
            with LOCK:
                SCRIPTS[path[len("/script/"):]] = [int(c) for c in query.get("codes", "").split(",") if c]
            self.reply(200, b"ok")
        elif path.startswith("/collected/"):
            with LOCK:
                text = json.dumps(COLLECTED.get(path[len("/collected/"):], []))
            self.reply(200, text.encode(), [("Content-Type", "application/json")])
        elif path.startswith("/etag/"):
            self.collect(path[len("/etag/"):], body)
            tag = query.get("tag", "")
            spell = query.get("spell", "ETag")
            if tag and self.headers.get("If-None-Match") == tag:
                self.send_response(304)
                self.send_header(spell, tag)
                self.end_headers()
            else:
                self.reply(int(query.get("code", "200")), query.get("body", "").encode(), [(spell, tag)] if tag else [])
        elif path.startswith("/hits/"):
            with LOCK:
                count = HITS.get(path[len("/hits/"):], 0)
            self.reply(200, str(count).encode())
        elif path == "/requests":
            with LOCK:
                text = "\n".join(RECORDS) + "\n"
            self.reply(200, text.encode())
        elif self.server.files is not None:
            self.send_file(path[1:], query)
        else:
            self.reply(404, b"no such route")

    def collect(self, name, body):
        record = {"method": self.command, "headers": {k.lower(): v for k, v in self.headers.items()},
                  "body": body.decode("utf-8", "replace")}
        with LOCK:
            COLLECTED.setdefault(name, []).append(record)

    def send_file(self, name, query):
        with LOCK:
            HITS[name] = HITS.get(name, 0) + 1
        folder = self.server.files
        if folder is None or "/" in name or name.startswith("."):
            self.reply(404, b"no such file")
            return
        try:
            with open(os.path.join(folder, name), "rb") as f:
                body = f.read()
        except OSError:
            self.reply(404, b"no such file")
            return
        chunk = int(query.get("chunk", "0")) or len(body) or 1
        drop = int(query.get("drop", "-1"))
        self.send_response(int(query.get("status", "200")))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        limit = len(body) if drop < 0 else min(drop, len(body))
        pause = int(query.get("pause", "0"))
        for start in range(0, limit, chunk):
            if pause > 0 and start > 0:
                time.sleep(pause / 1000.0)
            self.wfile.write(body[start:min(start + chunk, limit)])
            self.wfile.flush()
        if drop >= 0:
            self.close_connection = True

    def send_bytes(self, n, chunk):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(n))
        self.end_headers()
        sent = 0
        step = chunk if chunk > 0 else len(BLOCK)
        while sent < n:
            count = min(step, n - sent)
            offset = sent % 251
            if offset + count <= len(BLOCK):
                self.wfile.write(BLOCK[offset:offset + count])
            else:
                self.wfile.write(pattern(sent, count))
            sent += count

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = do_PATCH = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 512
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that hang up early (aborted or timed-out transfers) are part of the tests.
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--proxy", action="store_true")
    parser.add_argument("--files")
    parser.add_argument("--exit-with-parent", action="store_true")
    args = parser.parse_args()
    if not args.bind.startswith("127.") and args.bind not in ("localhost", "::1"):
        sys.exit("server.py serves the loopback only")
    server = Server((args.bind, args.port), Handler)
    server.tls = args.tls is not None
    server.proxy = args.proxy
    server.files = args.files
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(temporary, args.port_file)
    if args.exit_with_parent:
        parent = os.getppid()

        def watch_parent():
            while os.getppid() == parent:
                time.sleep(0.5)
            server.shutdown()

        threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
