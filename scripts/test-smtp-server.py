#!/usr/bin/python3
"""SMTP server for the tests on loopback: writes each accepted mail to a file.

Usage: test-smtp-server.py PLAIN_PORT TLS_PORT CERT KEY OUTDIR USER PASSWORD
The plain port takes mail without login; the other one requires STARTTLS and then AUTH. Both take
addresses in UTF-8 (SMTPUTF8).
A recipient whose local part starts with "refuse" is answered with 550; a mail to a recipient
whose local part starts with "drop" loses its connection before the server confirms it.
"""
import asyncio
import os
import signal
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

plain_port, tls_port, cert, key, outdir, user, password = sys.argv[1:8]
os.makedirs(outdir, exist_ok=True)
counter = [0]


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0].lower().startswith("refuse"):
            return "550 5.1.1 No such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(r.split("@")[0].lower().startswith("drop") for r in envelope.rcpt_tos):
            server.transport.abort()
            return "421 dropped"
        counter[0] += 1
        name = os.path.join(outdir, "%06d-%d.eml" % (counter[0], os.getpid()))
        tmp = name + ".tmp"
        with open(tmp, "wb") as f:
            f.write(("X-Envelope-From: %s\r\n" % envelope.mail_from).encode())
            f.write(("X-Envelope-To: %s\r\n" % ", ".join(envelope.rcpt_tos)).encode())
            f.write(envelope.original_content)
        os.rename(tmp, name)
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user.encode() \
        and auth_data.password == password.encode()
    return AuthResult(success=ok)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
plain = Controller(Handler(), hostname="127.0.0.1", port=int(plain_port), enable_SMTPUTF8=True)
secure = Controller(Handler(), hostname="127.0.0.1", port=int(tls_port), tls_context=context,
                    require_starttls=True, authenticator=authenticator, auth_require_tls=True, enable_SMTPUTF8=True)
plain.start()
secure.start()
stop = [False]


def on_term(*_):
    stop[0] = True


signal.signal(signal.SIGTERM, on_term)
signal.signal(signal.SIGINT, on_term)
while not stop[0]:
    signal.pause()
plain.stop()
secure.stop()
