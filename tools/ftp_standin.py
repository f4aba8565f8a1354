#!/usr/bin/env python3
"""Loopback FTP server for the tests of phrase files on FTP servers.

Serves --root on 127.0.0.1 and prints "PORT <n>" once it listens. The user
--user/--password logs in to /home/<user>, not to "/", as ordinary accounts
do. With --cert/--key the server offers TLS (AUTH TLS), without requiring it.
"""
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    a = ap.parse_args()
    root = os.path.abspath(a.root)
    os.makedirs(os.path.join(root, "home", a.user), exist_ok=True)
    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, root, perm="elradfmwMT")
    base = FTPHandler
    if a.cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class Handler(base):
        def on_login(self, username):
            self.fs.cwd = "/home/" + username

    if a.cert:
        Handler.certfile = a.cert
        Handler.keyfile = a.key
        Handler.tls_control_required = False
        Handler.tls_data_required = False
    Handler.authorizer = auth
    Handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
