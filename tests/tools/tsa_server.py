"""A loopback RFC 3161 time-stamp authority for the signing test: answers each POSTed
TimeStampReq with `openssl ts -reply`, signed by the test TSA certificate.
  tsa_server.py DIR   (DIR holds tsa.pem, tsa.key, tsa.cnf; the port is written to DIR/port)"""
import http.server
import os
import subprocess
import sys
import tempfile

folder = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "q.tsq"), "wb") as f:
                f.write(query)
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", os.path.join(work, "q.tsq"),
                 "-signer", "tsa.pem", "-inkey", "tsa.key", "-out", os.path.join(work, "r.tsr")],
                cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            reply = open(os.path.join(work, "r.tsr"), "rb").read() if done.returncode == 0 else b""
        self.send_response(200 if reply else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
