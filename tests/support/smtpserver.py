#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A submission server for the notification tests: aiosmtpd on loopback with
STARTTLS (or TLS from the first byte) and AUTH PLAIN/LOGIN, saving each
message it accepts as a file in a folder, and each login it was asked for as
a line of auth.log. Addresses starting with "unknown@" are refused (550).
Prints "ready" once it takes connections; ends on SIGTERM."""

import argparse
import logging
import os
import signal
import ssl
import sys
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--folder", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--implicit", action="store_true")
    p.add_argument("--user", default="station")
    p.add_argument("--password", default="secret")
    a = p.parse_args()
    warnings.simplefilter("ignore")
    # A refused handshake is the test's point, not news.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(a.cert, a.key)

    def log_auth(line):
        with open(os.path.join(a.folder, "auth.log"), "a") as f:
            f.write(line + "\n")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == a.user.encode()
              and auth_data.password == a.password.encode())
        log_auth("%s %s" % (mechanism, "ok" if ok else "denied"))
        return AuthResult(success=ok, handled=False)

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, options):
            if address.startswith("unknown@"):
                return "550 5.1.1 No such user here"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            name = "%020d-%d" % (time.time_ns(), os.getpid())
            tmp = os.path.join(a.folder, name + ".tmp")
            with open(tmp, "wb") as f:
                f.write(("X-Envelope-From: %s\r\nX-Envelope-To: %s\r\n"
                         % (envelope.mail_from, ",".join(envelope.rcpt_tos))).encode())
                f.write(envelope.original_content)
            os.rename(tmp, os.path.join(a.folder, name + ".eml"))
            return "250 2.0.0 Message accepted"

    kwargs = dict(hostname="127.0.0.1", port=a.port, authenticator=authenticator,
                  server_hostname="localhost")
    if a.implicit:
        kwargs.update(ssl_context=ctx, auth_require_tls=False)
    else:
        kwargs.update(tls_context=ctx, require_starttls=True, auth_require_tls=True)
    controller = Controller(Handler(), **kwargs)
    controller.start()
    print("ready", flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    while not done.wait(0.5):
        if os.getppid() == 1:  # the test that started it is gone
            break
    controller.stop()


if __name__ == "__main__":
    sys.exit(main())
