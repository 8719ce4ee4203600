#!/usr/bin/env python3
"""Loopback FTP servers of the code-list download tests, all serving ROOT with one read-only login.

usage: test-ftp-server.py ROOT USER PASSWORD FTP_PORT FTPS_PORT SLOW_PORT CERT KEY
FTP_PORT   plain FTP (passive)
FTPS_PORT  FTP that requires TLS (AUTH TLS) on the control and data connections
SLOW_PORT  plain FTP sending at most 16 KiB/s, for cancelling a transfer under way
On FTP_PORT a file in a folder whose name begins with "endless" is sent without end and without a size.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FileProducer, FTPHandler, ThrottledDTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

ROOT, USER, PASSWORD = sys.argv[1], sys.argv[2], sys.argv[3]
FTP_PORT, FTPS_PORT, SLOW_PORT = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
CERT, KEY = sys.argv[7], sys.argv[8]

authorizer = DummyAuthorizer()
authorizer.add_user(USER, PASSWORD, ROOT, perm="elr")


class Endless:
    name = "endless"
    closed = False

    def read(self, n):
        return b"\0" * n

    def close(self):
        self.closed = True


def endless(path):
    return any(part.startswith("endless") for part in path.split(os.sep)[:-1])


class Plain(FTPHandler):
    def ftp_SIZE(self, path):
        if endless(path):
            self.respond("502 Size not known.")
            return
        return super().ftp_SIZE(path)

    def ftp_RETR(self, file):
        if not endless(file):
            return super().ftp_RETR(file)
        fd = Endless()
        self.push_dtp_data(FileProducer(fd, self._current_type), isproducer=True, file=fd, cmd="RETR")
        return file


class SecureData(TLS_DTPHandler):
    # curl starts TLS on a data connection as soon as it is made, before RETR; pyftpdlib would take
    # that early read for a disconnect and close the connection.
    def readable(self):
        if self._ssl_accepting:
            return True
        return super().readable()


class Secure(TLS_FTPHandler):
    certfile = CERT
    keyfile = KEY
    tls_control_required = True
    tls_data_required = True
    dtp_handler = SecureData


class SlowData(ThrottledDTPHandler):
    write_limit = 16 * 1024


class Slow(FTPHandler):
    dtp_handler = SlowData


for handler in (Plain, Secure, Slow):
    handler.authorizer = authorizer
    handler.timeout = 60

loop = IOLoop()
servers = [
    FTPServer(("127.0.0.1", FTP_PORT), Plain, ioloop=loop),
    FTPServer(("127.0.0.1", FTPS_PORT), Secure, ioloop=loop),
    FTPServer(("127.0.0.1", SLOW_PORT), Slow, ioloop=loop),
]
loop.loop()
