#!/usr/bin/python3
"""A small SMTP server on 127.0.0.1 for the mail tests and the example run (aiosmtpd).

Usage: smtp-listener.py OUTDIR [--user U --password P] [--cert C --key K] [--require-tls]
                        [--serve-seconds N]
Prints "READY <port>" once it accepts connections. Each message received is written to OUTDIR
as NNN.json: envelope, TLS and login state, and the parsed message (headers, decoded body,
attachments in base64). It stops when its standard input closes (after N seconds with
--serve-seconds, which ignores standard input), and after 120 seconds at the latest otherwise.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Handler:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        body = None
        attachments = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True) or b""
            if part.get_filename():
                attachments.append({"filename": part.get_filename(),
                                    "content_type": part.get_content_type(),
                                    "data": base64.b64encode(payload).decode()})
            elif body is None:
                body = payload.decode("utf-8", "replace")
        login = None
        if session.auth_data is not None and isinstance(session.auth_data, LoginPassword):
            login = session.auth_data.login.decode()
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None,
            "authenticated": bool(session.authenticated),
            "login": login,
            "from": str(msg.get("From", "")),
            "to": str(msg.get("To", "")),
            "subject": str(msg.get("Subject", "")),
            "body": body,
            "attachments": attachments,
            "raw": envelope.content.decode("utf-8", "replace"),
        }
        path = os.path.join(self.outdir, "%03d.json" % self.count)
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.replace(path + ".tmp", path)
        return "250 OK"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--require-tls", action="store_true")
    ap.add_argument("--serve-seconds", type=float)
    a = ap.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and a.user is not None
              and auth_data.login.decode() == a.user and auth_data.password.decode() == a.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    kwargs = {}
    if a.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.cert, a.key)
        kwargs["tls_context"] = ctx
        kwargs["require_starttls"] = a.require_tls
    if a.user is not None:
        kwargs["authenticator"] = authenticator
        kwargs["auth_require_tls"] = bool(a.cert)
        kwargs["auth_required"] = True

    port = free_port()
    controller = Controller(Handler(a.outdir), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print("READY %d" % port, flush=True)

    done = threading.Event()

    def watch_stdin():
        sys.stdin.read()
        done.set()

    if a.serve_seconds is None:
        threading.Thread(target=watch_stdin, daemon=True).start()
    done.wait(a.serve_seconds if a.serve_seconds is not None else 120)
    controller.stop()


if __name__ == "__main__":
    main()
