"""A throwaway RFC 3161 timestamp server for the release test.

Answers every POST with `openssl ts -reply`, signed by the TSA key and
certificate it is given. Listens on 127.0.0.1 on a free port and writes that
port to PORT_FILE once it is ready.

    tsa_server.py CONFIG KEY CERT CHAIN PORT_FILE
"""
import http.server
import os
import subprocess
import sys
import tempfile

config, key, cert, chain, port_file = sys.argv[1:6]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as work:
            query_path = os.path.join(work, "query.tsq")
            reply_path = os.path.join(work, "reply.tsr")
            with open(query_path, "wb") as f:
                f.write(query)
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config, "-queryfile", query_path,
                 "-inkey", key, "-signer", cert, "-chain", chain, "-out", reply_path],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if done.returncode != 0:
                self.send_error(500)
                return
            with open(reply_path, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
