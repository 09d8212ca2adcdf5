#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An HTTP receiver for the push and heartbeat tests: each request saved as a
JSON file (method, path, headers, body) in a folder, answered with the status
in the folder's file "status" (200 when there is none). Prints "ready" once it
takes connections; ends on SIGTERM or when the test that started it is gone."""

import argparse
import json
import os
import signal
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--folder", required=True)
    a = p.parse_args()

    class Handler(BaseHTTPRequestHandler):
        def answer(self):
            size = int(self.headers.get("Content-Length", "0") or 0)
            body = self.rfile.read(size) if size else b""
            try:
                with open(os.path.join(a.folder, "status")) as f:
                    status = int(f.read().strip() or 200)
            except (OSError, ValueError):
                status = 200
            record = {"method": self.command, "path": self.path,
                      "headers": {k: v for k, v in self.headers.items()},
                      "body": body.decode("utf-8", "replace"), "status": status}
            name = "%020d" % time.time_ns()
            tmp = os.path.join(a.folder, name + ".tmp")
            with open(tmp, "w") as f:
                json.dump(record, f)
            os.rename(tmp, os.path.join(a.folder, name + ".json"))
            reply = b"ok" if status < 300 else b"no"
            self.send_response(status)
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        do_GET = answer
        do_POST = answer
        do_PUT = answer

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", a.port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    while not done.wait(0.5):
        if os.getppid() == 1:
            break
    server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
