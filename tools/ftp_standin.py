#!/usr/bin/env python3
"""Loopback FTP server for the tests of phrase files on FTP servers.

Serves --root on 127.0.0.1 and prints "PORT <n>" once it listens. The user
--user/--password logs in to /home/<user>, not to "/", as ordinary accounts
do. With --cert/--key the server offers TLS (AUTH TLS), without requiring it.
In the folder "locked" of the home directory the user may list, not download.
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
    locked = os.path.join(root, "home", a.user, "locked")
    os.makedirs(locked, exist_ok=True)
    auth.override_perm(a.user, locked, perm="el", recursive=True)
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
        # Clients resume the control connection's TLS session on the data
        # connection, which needs a session id context.
        from OpenSSL import SSL
        ctx = SSL.Context(SSL.TLS_SERVER_METHOD)
        ctx.use_certificate_chain_file(a.cert)
        ctx.use_privatekey_file(a.key)
        ctx.set_session_id(b"vdk-ftp-standin")
        ctx.set_options(SSL.OP_NO_TLSv1_3)
        Handler.ssl_context = ctx
    Handler.authorizer = auth
    Handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
