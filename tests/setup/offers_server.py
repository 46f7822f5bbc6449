#!/usr/bin/env python3
"""Loopback stand-in for the offer tests.

  /GetInstallerCfg.php?p=30  the JSON in DIR/list.json, packed and AES-128-CBC encrypted
                             (IV appended); 404 while the file is missing
  /files/NAME                DIR/files/NAME (HEAD, GET, single byte ranges)
  anything else              200, empty body (the launch reports)

Every request line is appended to DIR/requests.log; the chosen port goes to DIR/port.
"""
import argparse
import os
import struct
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def encrypt(key_text, plain):
    key = key_text.encode()[:16].ljust(16, b"\0")
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    data = padder.update(plain) + padder.finalize()
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return enc.update(data) + enc.finalize() + iv


def pack(json_bytes):
    return struct.pack(">I", len(json_bytes)) + zlib.compress(json_bytes)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log_request_line(self):
        with open(os.path.join(self.server.dir, "requests.log"), "a") as log:
            log.write(f"{self.command} {self.path}\n")

    def send(self, code, body, headers=None, head=False):
        self.send_response(code)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def handle_any(self, head):
        self.log_request_line()
        path = self.path
        if path.startswith("http://"):  # proxy-form request
            path = "/" + path.split("/", 3)[3]
        if path.startswith("/GetInstallerCfg.php"):
            try:
                with open(os.path.join(self.server.dir, "list.json"), "rb") as f:
                    doc = f.read()
            except OSError:
                return self.send(404, b"", head=head)
            return self.send(200, encrypt(self.server.key, pack(doc)), head=head)
        if path.startswith("/files/"):
            name = os.path.basename(path[len("/files/"):].split("?")[0])
            try:
                with open(os.path.join(self.server.dir, "files", name), "rb") as f:
                    data = f.read()
            except OSError:
                return self.send(404, b"", head=head)
            rng = self.headers.get("Range")
            if rng and rng.startswith("bytes="):
                first, _, last = rng[6:].partition("-")
                first = int(first)
                last = int(last) if last else len(data) - 1
                last = min(last, len(data) - 1)
                return self.send(206, data[first:last + 1], {
                    "Content-Range": f"bytes {first}-{last}/{len(data)}", "Accept-Ranges": "bytes"}, head)
            return self.send(200, data, {"Accept-Ranges": "bytes"}, head)
        return self.send(200, b"", head=head)

    def do_GET(self):
        self.handle_any(False)

    def do_HEAD(self):
        self.handle_any(True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--key", default="keep calm plums")
    args = ap.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.dir = args.dir
    server.key = args.key
    with open(os.path.join(args.dir, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(os.path.join(args.dir, "port.tmp"), os.path.join(args.dir, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
