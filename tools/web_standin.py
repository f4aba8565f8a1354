#!/usr/bin/env python3
"""Loopback web server for the tests of phrase files at web addresses.

Serves the files of --root over HTTP, or HTTPS with --cert/--key, on 127.0.0.1
and prints "PORT <n>" once it listens. Paths beside the files:
  /redirect/<n>/<path>  redirects n times, then serves <path>
  /html/<path>          answers 200 with an HTML page (a portal or error page)
  /status/<code>/<path> answers with that status and no file
  /bytes-html/<path>    answers 200 with an HTML page sent as application/octet-stream
  /login/<path>         serves <path> to the basic login ann:s3cret only, else 401
"""
import argparse
import base64
import email.utils
import http.server
import os
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", ctype="application/octet-stream", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def serve(self, head):
        parts = self.path.split("?")[0].lstrip("/").split("/")
        if parts[0] == "redirect" and len(parts) > 2:
            n = int(parts[1])
            target = "/" + "/".join(parts[2:]) if n <= 1 else "/redirect/%d/%s" % (n - 1, "/".join(parts[2:]))
            return self.reply(302, b"", "text/plain", [("Location", target)])
        if parts[0] == "html":
            return self.reply(200, b"<html><body>Please log in</body></html>", "text/html; charset=utf-8")
        if parts[0] == "bytes-html":
            return self.reply(200, b"<!DOCTYPE html>\n<html><body>Please log in</body></html>")
        if parts[0] == "login":
            given = self.headers.get("Authorization", "")
            if given != "Basic " + base64.b64encode(b"ann:s3cret").decode():
                return self.reply(401, b"", "text/plain", [("WWW-Authenticate", 'Basic realm="team"')])
            parts = parts[1:]
        if parts[0] == "status" and len(parts) > 1:
            return self.reply(int(parts[1]), b"", "text/plain")
        name = os.path.normpath(os.path.join(self.root, *parts))
        if not name.startswith(os.path.abspath(self.root)) or not os.path.isfile(name):
            return self.reply(404, b"not found", "text/plain")
        with open(name, "rb") as f:
            body = f.read()
        modified = email.utils.formatdate(os.path.getmtime(name), usegmt=True)
        self.reply(200, body, extra=[("Last-Modified", modified)])

    def do_GET(self):
        self.serve(False)

    def do_HEAD(self):
        self.serve(True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    a = ap.parse_args()
    Handler.root = os.path.abspath(a.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
