#!/usr/bin/python3
"""Scripted HTTP server on 127.0.0.1 for the downloader tests.

Serves the files of --root under /<mode>/<name>[?at=OFFSET]; the mode picks how it
(mis)behaves. Every request is logged as one JSON line to --log. The chosen port is
written to --port-file once the server listens. GET /quit ends the server; so does
--idle seconds without a request.

Modes:
  plain       HEAD and ranged GET (206) as a careful server answers them
  redirect    302 to /plain/<name> (absolute Location)
  redirect2   302 to /redirect/<name> (relative Location): two hops
  loop        302 to itself
  nolength    HEAD 200 without Content-Length
  zerolength  HEAD 200 with Content-Length 0
  norange     GET ignores Range: 200 with the whole file
  headlong    HEAD announces 1000 bytes more than the file has
  headshort   HEAD announces 1000 bytes fewer than the file has
  bodyshort   206 headers as asked, then half the body and a close, every time
  bodylong    206 as asked, followed by 4096 bytes of junk on the same connection
  cutonce     the first GET of each range end sends half and closes; later ones are served
  fail500     500 for ranges starting at ?at= while <root>/healed does not exist
  fail416     416 for ranges starting at ?at=
  stall       206, sends ?at= bytes of each range, then waits for the client to go away
  drip        206, then one byte of the range every two seconds until the client goes away
  headstall   HEAD gets no answer until the client goes away
  headerflood GET answers with header lines until the client goes away
  open        (GET /open) the number of other connections the server holds open

With ?etag=1 any mode sends a strong ETag of the content and one fixed Last-Modified
(so only the ETag tells versions apart) and honours If-Range: a validator that is not
the current one gets a 200 with the whole file. With ?swapafter=N the GET after the
N-th moves <root>/<name>.next over <root>/<name>: the file changes mid-download.
"""
import argparse
import email.utils
import hashlib
import json
import os
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ARGS = None
LOG_LOCK = threading.Lock()
SEEN_LOCK = threading.Lock()
SEEN_ENDS = set()
GETS = [0]
OPEN = [0]  # connections the server holds
FIXED_DATE = "Tue, 01 Dec 2026 10:00:00 GMT"
LAST_ACTIVITY = [time.time()]


def log(entry):
    with LOG_LOCK:
        with open(ARGS.log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


def parse_range(value, size):
    """(first, last) of a single 'bytes=a-b' range, or None."""
    if not value or not value.startswith("bytes="):
        return None
    wanted = value[len("bytes="):]
    if "," in wanted or "-" not in wanted:
        return None
    a, b = wanted.split("-", 1)
    if not a.isdigit():
        return None
    first = int(a)
    last = int(b) if b.isdigit() else size - 1
    return first, min(last, size - 1)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        with SEEN_LOCK:
            OPEN[0] += 1

    def finish(self):
        with SEEN_LOCK:
            OPEN[0] -= 1
        try:
            super().finish()
        except OSError:
            pass

    def log_message(self, fmt, *args):  # quiet: the JSON log is what tests read
        pass

    def send_head(self, status, headers):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()

    def route(self):
        LAST_ACTIVITY[0] = time.time()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.strip("/").split("/", 1)
        mode = parts[0]
        name = parts[1] if len(parts) > 1 else ""
        at = int(query["at"][0]) if "at" in query else -1
        return url, mode, name, at, query

    def entry(self, status):
        log({
            "method": self.command,
            "path": self.path,
            "host": self.headers.get("Host"),
            "range": self.headers.get("Range"),
            "referer": self.headers.get("Referer"),
            "if_range": self.headers.get("If-Range"),
            "status": status,
        })

    def file_info(self, name):
        path = os.path.join(ARGS.root, os.path.basename(name))
        if not name or not os.path.isfile(path):
            return None, 0, ""
        st = os.stat(path)
        return path, st.st_size, email.utils.formatdate(st.st_mtime, usegmt=True)

    def redirect(self, location):
        self.entry(302)
        self.send_head(302, [("Location", location), ("Content-Length", "0")])

    def do_HEAD(self):
        self.answer(head=True)

    def do_GET(self):
        self.answer(head=False)

    def answer(self, head):
        url, mode, name, at, query = self.route()
        if mode == "quit":
            self.entry(200)
            self.send_head(200, [("Content-Length", "0"), ("Connection", "close")])
            self.wfile.flush()
            os._exit(0)
        if mode == "open":  # how many other connections are still open
            body = str(OPEN[0] - 1).encode()
            self.send_head(200, [("Content-Length", str(len(body))), ("Connection", "close")])
            self.close_connection = True
            return self.wfile.write(body)
        port = self.server.server_address[1]
        if mode == "redirect":
            return self.redirect("http://127.0.0.1:%d/plain/%s" % (port, name))
        if mode == "redirect2":
            return self.redirect("/redirect/%s" % name)
        if mode == "loop":
            return self.redirect(self.path)

        if not head and "swapafter" in query:
            with SEEN_LOCK:
                GETS[0] += 1
                nxt = os.path.join(ARGS.root, os.path.basename(name) + ".next")
                if GETS[0] > int(query["swapafter"][0]) and os.path.exists(nxt):
                    os.replace(nxt, os.path.join(ARGS.root, os.path.basename(name)))
        path, size, modified = self.file_info(name)
        if path is None:
            self.entry(404)
            return self.send_head(404, [("Content-Length", "0")])
        versioned = "etag" in query
        etag = None
        if versioned:
            with open(path, "rb") as f:
                etag = '"%s"' % hashlib.sha1(f.read()).hexdigest()[:16]
            modified = FIXED_DATE
        common = [("Last-Modified", modified), ("Accept-Ranges", "bytes")]
        if etag:
            common.append(("ETag", etag))
        if head and mode == "headstall":
            self.entry(0)
            self.wait_for_close(60)
            self.close_connection = True
            return
        if head:
            announced = {"headlong": size + 1000, "headshort": size - 1000}.get(mode, size)
            if mode == "nolength":
                self.entry(200)
                self.send_head(200, common + [("Connection", "close")])
                self.close_connection = True
                return
            if mode == "zerolength":
                announced = 0
            if mode == "norange":
                common = [("Last-Modified", modified)]
            self.entry(200)
            return self.send_head(200, common + [("Content-Length", str(announced))])

        if mode == "headerflood":
            self.entry(200)
            try:
                self.wfile.write(b"HTTP/1.1 206 Partial Content\r\n")
                while True:
                    self.wfile.write(b"X-Filler: " + b"f" * 1000 + b"\r\n")
            except OSError:
                self.close_connection = True
                return
        with open(path, "rb") as f:
            data = f.read()
        rng = parse_range(self.headers.get("Range"), size)
        if_range = self.headers.get("If-Range")
        stale = versioned and if_range is not None and if_range != etag
        if mode == "norange" or rng is None or stale:
            self.entry(200)
            validators = [("Last-Modified", modified)] + ([("ETag", etag)] if etag else [])
            self.send_head(200, validators + [("Content-Length", str(size))])
            return self.wfile.write(data)
        first, last = rng
        if first >= size:
            self.entry(416)
            return self.send_head(416, [("Content-Range", "bytes */%d" % size),
                                        ("Content-Length", "0")])
        if mode == "fail500" and first == at and not os.path.exists(
                os.path.join(ARGS.root, "healed")):
            self.entry(500)
            return self.send_head(500, [("Content-Length", "0")])
        if mode == "fail416" and first == at:
            self.entry(416)
            return self.send_head(416, [("Content-Range", "bytes */%d" % size),
                                        ("Content-Length", "0")])

        body = data[first:last + 1]
        self.entry(206)
        self.send_head(206, common + [("Content-Range", "bytes %d-%d/%d" % (first, last, size)),
                                      ("Content-Length", str(len(body)))])
        cut = None
        if mode == "bodyshort":
            cut = len(body) // 2
        elif mode == "cutonce":
            with SEEN_LOCK:
                if last not in SEEN_ENDS:  # a retry keeps the unit's end
                    SEEN_ENDS.add(last)
                    cut = len(body) // 2
        if cut is not None:
            self.wfile.write(body[:cut])
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "drip":
            try:
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(2)
            except OSError:
                pass
            self.close_connection = True
            return
        if mode == "stall" and 0 <= at < len(body):
            self.wfile.write(body[:at])
            self.wfile.flush()
            self.wait_for_close(60)
            self.close_connection = True
            return
        self.wfile.write(body)
        if mode == "bodylong":
            self.wfile.write(b"\xee" * 4096)
            self.close_connection = True

    def wait_for_close(self, limit):
        sock = self.connection
        sock.settimeout(1.0)
        end = time.time() + limit
        while time.time() < end:
            try:
                if sock.recv(4096) == b"":
                    return
            except socket.timeout:
                continue
            except OSError:
                return


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--idle", type=float, default=120.0)
    ARGS = p.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    tmp = ARGS.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, ARGS.port_file)

    def watchdog():
        while True:
            time.sleep(1.0)
            if time.time() - LAST_ACTIVITY[0] > ARGS.idle:
                os._exit(0)

    threading.Thread(target=watchdog, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
