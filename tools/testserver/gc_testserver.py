#!/usr/bin/python3
"""Loopback stand-in for the maker's services, for tests and demos.

Real HTTP/1.1 on 127.0.0.1. Every request is logged as one JSON line
(method, target, headers, body) to --log. Routes:
  /clt_v2_set, /clt_v2_fb        packed (not encrypted) {"ok":1}
  /GetInstallerCfg.php?p=30      packed + AES-128-CBC reply, IV appended
  /redirect?p=..                 a small HTML page
  /to?url=U                      302 to U;  /hops?n=N  302 chain ending in /hello
  /loop                          302 to itself
  /proxy.pac?proxy=H:P           automatic-configuration script answering
                                 "PROXY H:P" (several in order; none: DIRECT)
  /hello                         "hello" (Content-Length)
  /echo                          the raw request (head and body) as the body
  /raw/<name>                    scripted raw responses (see SCRIPTS)
  /reply/<name>                  hostile or odd service replies (see REPLIES)
A request line with an absolute URI is served as a proxy request: it is
logged with "proxied": true and, when --proxy-auth is given, answered 407
unless its Basic credentials match.

Packing and encryption use Python's zlib and the cryptography package, not
the code under test.
"""
import argparse
import base64
import json
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
import zlib

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

MAX_HEAD = 256 * 1024
CONFIG_DOC = {"list": [{"check": True, "title": "Offer", "url": "http://127.0.0.1/x.exe",
                        "regpath": "SOFTWARE\\Offer", "prefix": 1}], "ver": 30}


def pack(doc_bytes, announced=None):
    n = len(doc_bytes) if announced is None else announced
    return struct.pack(">I", n) + zlib.compress(doc_bytes)


def encrypt(key_text, plain, iv=None, pad=True):
    key = key_text.encode()[:16].ljust(16, b"\0")
    iv = iv or os.urandom(16)
    if pad:
        padder = padding.PKCS7(128).padder()
        plain = padder.update(plain) + padder.finalize()
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return enc.update(plain) + enc.finalize() + iv


def response(status, body=b"", headers=None):
    reason = {200: "OK", 302: "Found", 404: "Not Found", 407: "Proxy Authentication Required"}
    head = "HTTP/1.1 %d %s\r\n" % (status, reason.get(status, "X"))
    hdrs = {"Content-Length": str(len(body)), "Connection": "close"}
    hdrs.update(headers or {})
    for k, v in hdrs.items():
        if v is not None:
            head += "%s: %s\r\n" % (k, v)
    return head.encode() + b"\r\n" + body


def pac_script(proxies):
    # An automatic-configuration script naming the given proxies in order, or DIRECT.
    answer = "; ".join("PROXY " + p for p in proxies) or "DIRECT"
    return ('function FindProxyForURL(url, host) { return "%s"; }\n' % answer).encode()


def chunked_awkward(sock):
    # 4-byte chunk, 5-byte chunk with an extension, then the zero chunk, cut at odd places.
    for cut in (b"HTTP/1.1 2", b"00 OK\r\nTransfer-Encoding: chunked\r\n\r", b"\n4", b"\r",
                b"\nWi", b"ki\r\n5;na", b"me=x\r\npedia", b"\r\n0\r", b"\n\r\n"):
        sock.sendall(cut)
        time.sleep(0.05)


def endless_header(sock):
    sock.sendall(b"HTTP/1.1 200 OK\r\n")
    line = b"X-Filler: " + b"a" * 1000 + b"\r\n"
    try:
        for _ in range(100000):
            sock.sendall(line)
    except OSError:
        pass


def one_write_then_stall(sock):
    sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789")
    time.sleep(5)


def huge_chunk(sock):
    sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\nabc")
    time.sleep(3)


def short_body(sock):
    sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + b"x" * 40)


def mixed_headers(sock):
    sock.sendall(b"HTTP/1.1 200 OK\r\n  X-MiXed-Case  :   some value  \r\nno colon line\r\n"
                 b": empty name\r\nX-Tab:\tv\t\r\nx-dup: 1\r\nX-Dup: 2\r\nContent-Length: 2\r\n\r\nok")


def single_space(sock):
    sock.sendall(b"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok")


def two_responses(sock):
    sock.sendall(b"HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\n\r\nabc"
                 b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nde")
    time.sleep(1)


def zero_length(sock):
    sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")


def silent(sock):
    time.sleep(5)


def chunked_cut(sock):
    # A chunk, then the connection ends without the zero chunk.
    sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")


def send_quietly(sock, pieces):
    # Stops when the client hangs up: that is how a bounded client ends these.
    try:
        for piece in pieces:
            sock.sendall(piece)
    except OSError:
        pass


def long_body(sock):
    # 40 MiB, Content-Length and body in full: above any in-memory body limit.
    size = 40 << 20
    block = b"L" * (1 << 20)
    send_quietly(sock, [b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % size] + [block] * 40)


def many_chunks(sock):
    # 40 chunks of 1 MiB and the zero chunk: a well-formed body whose sum is too large.
    chunk = b"100000\r\n" + b"C" * (1 << 20) + b"\r\n"
    send_quietly(sock, [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"] +
                 [chunk] * 40 + [b"0\r\n\r\n"])


def giant_chunk(sock):
    # A chunk of 2 GiB - 1 announced, then its data at 1 MiB every 0.1 s for 20 s.
    def pieces():
        yield b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7FFFFFFF\r\n"
        for _ in range(200):
            yield b"G" * (1 << 20)
            time.sleep(0.1)
    send_quietly(sock, pieces())


def drip(head, body, every):
    # One byte of the head, then of the body, every `every` seconds.
    def script(sock):
        def pieces():
            for i in range(len(head + body)):
                yield (head + body)[i:i + 1]
                time.sleep(every)
        send_quietly(sock, pieces())
    return script


SCRIPTS = {
    "chunked": chunked_awkward, "endless-header": endless_header, "stall": one_write_then_stall,
    "huge-chunk": huge_chunk, "short-body": short_body, "mixed-headers": mixed_headers,
    "single-space": single_space, "two-responses": two_responses, "zero-length": zero_length,
    "silent": silent, "chunked-cut": chunked_cut, "long-body": long_body,
    "many-chunks": many_chunks, "giant-chunk": giant_chunk,
    "drip-head": drip(b"HTTP/1.1 200 OK\r\nX-Filler: " + b"d" * 200 + b"\r\nContent-Length: 2\r\n\r\n",
                      b"ok", 0.5),
    "drip-body": drip(b"HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n", b"b" * 200, 0.5),
}


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        sock = self.request
        sock.settimeout(10)
        data = b""
        while b"\r\n\r\n" not in data:
            piece = sock.recv(65536)
            if not piece:
                return None
            data += piece
            if len(data) > MAX_HEAD:
                return None
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        parts = lines[0].decode("latin-1").split(" ")
        headers = []
        for line in lines[1:]:
            name, _, value = line.decode("latin-1").partition(":")
            headers.append([name, value.strip()])
        length = 0
        for name, value in headers:
            if name.lower() == "content-length":
                length = int(value)
        while len(rest) < length:
            piece = sock.recv(65536)
            if not piece:
                break
            rest += piece
        return parts, headers, head + b"\r\n\r\n", rest

    def log(self, entry):
        with self.server.log_lock:
            with open(self.server.log_path, "a") as f:
                f.write(json.dumps(entry) + "\n")

    def handle(self):
        req = self.read_request()
        if req is None:
            return
        parts, headers, head, body = req
        method, target = parts[0], parts[1] if len(parts) > 1 else ""
        proxied = target.startswith("http://")
        self.log({"method": method, "target": target, "headers": headers, "proxied": proxied,
                  "head": head.decode("latin-1"), "body": body.decode("latin-1")})
        if proxied:
            auth = self.server.proxy_auth
            if auth:
                expected = "Basic " + base64.b64encode(auth.encode()).decode()
                given = [v for n, v in headers if n.lower() == "proxy-authorization"]
                if given != [expected]:
                    self.request.sendall(response(407, b"auth"))
                    return
            target = "/" + target.split("/", 3)[3] if target.count("/") >= 3 else "/"
        self.request.sendall(self.route(method, target, head, body))

    def route(self, method, target, head, body):
        url = urllib.parse.urlsplit(target)
        query = urllib.parse.parse_qs(url.query)
        path = url.path
        key = self.server.key
        if path in ("/clt_v2_set", "/clt_v2_fb"):
            return response(200, pack(b'{"ok":1}'))
        if path == "/GetInstallerCfg.php" and query.get("p") == ["30"]:
            return response(200, encrypt(key, pack(json.dumps(CONFIG_DOC).encode())))
        if path == "/redirect":
            return response(200, b"<html><body>redirect page</body></html>",
                            {"Content-Type": "text/html"})
        if path == "/to":
            return response(302, b"", {"Location": query.get("url", [""])[0] or None})
        if path == "/hops":
            n = int(query.get("n", ["0"])[0])
            return response(302, b"", {"Location": "/hello" if n <= 0 else "/hops?n=%d" % (n - 1)})
        if path == "/loop":
            return response(302, b"", {"Location": "http://127.0.0.1:%d/loop" % self.server.port})
        if path == "/proxy.pac":
            return response(200, pac_script(query.get("proxy", [])),
                            {"Content-Type": "application/x-ns-proxy-autoconfig"})
        if path == "/hello":
            return response(200, b"hello")
        if path == "/echo":
            return response(200, head + body)
        if path.startswith("/reply/"):
            return response(200, REPLIES[path[7:]](key))
        if path.startswith("/raw/"):
            SCRIPTS[path[5:]](self.request)
            return b""
        return response(404, b"not found")


def reply_cases():
    doc = b'{"a":[1,2,3],"b":"text"}'
    return {
        "plain": lambda k: pack(doc),
        "empty": lambda k: b"",
        "encrypted": lambda k: encrypt(k, pack(doc)),
        "sixteen": lambda k: os.urandom(16),
        "prefix-zero": lambda k: pack(doc, 0),
        "prefix-huge": lambda k: pack(doc, 0x4000001),
        "prefix-large": lambda k: pack(doc, 1000),  # stream shorter than announced: fine
        "prefix-small": lambda k: pack(doc, 5),     # stream longer than announced: fails
        "bad-padding": lambda k: encrypt(k, pack(doc) + b"\x05" * 16, pad=False),
        "garbage": lambda k: b"\0\0\0\x20" + os.urandom(40),
        "encrypted-garbage": lambda k: encrypt(k, b"\0\0\0\x20" + b"not zlib at all"),
    }


REPLIES = reply_cases()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--port-file")
    ap.add_argument("--log", required=True)
    ap.add_argument("--key", default="keep calm plums")
    ap.add_argument("--proxy-auth", default="")
    args = ap.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.key = args.key
    server.proxy_auth = args.proxy_auth
    server.port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(str(server.port))
        os.replace(args.port_file + ".tmp", args.port_file)
    print(server.port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
