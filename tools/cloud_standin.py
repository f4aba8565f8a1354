#!/usr/bin/env python3
"""Loopback stand-in of the cloud store's HTTP API (version 1) for the tests.

One HTTPS server on 127.0.0.1 plays the API, content and web hosts; it prints
"PORT <n>" once it listens. Files live below --root. Every API call must be
signed with OAuth 1.0 HMAC-SHA1 (RFC 5849): the signature is built again from
the method, the base address and every query, form and OAuth parameter, the
consumer and token must be known, and a nonce may be used only once.

  GET  /1/oauth/request_token         consumer only -> request token
  GET  /1/oauth/authorize             the user's page: grants at once and
                                      redirects the browser to oauth_callback
  GET  /1/oauth/access_token          consumer + granted request token -> access token
  GET  /1/metadata/sandbox/<path>     metadata, "contents" for a folder; 404 when missing
  GET  /1/files/sandbox/<path>        the file, its metadata in x-dropbox-metadata
  PUT  /1/files_put/sandbox/<path>    stores the body, answers its metadata
  POST /1/fileops/copy                root, from_path, to_path
Test controls (not signed): POST /_test/revoke (every access token is
withdrawn), GET /_test/log (one line per API call: method, path, status).
"""
import argparse
import base64
import email.utils
import hashlib
import hmac
import http.server
import json
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse

LOCK = threading.Lock()
REQUEST_TOKENS = {}  # token -> [secret, granted]
ACCESS_TOKENS = {}   # token -> secret
NONCES = set()
LOG = []


def enc(s):
    return urllib.parse.quote(s, safe="-._~")


def signature_ok(method, base_uri, params, consumer_secret, token_secret):
    pairs = sorted((enc(k), enc(v)) for k, v in params if k != "oauth_signature")
    normalized = "&".join("%s=%s" % p for p in pairs)
    base = "&".join([method.upper(), enc(base_uri), enc(normalized)])
    key = (enc(consumer_secret) + "&" + enc(token_secret)).encode()
    expected = base64.b64encode(hmac.new(key, base.encode(), hashlib.sha1).digest()).decode()
    given = dict(params).get("oauth_signature", "")
    return hmac.compare_digest(expected, given)


def service_date(t):
    return email.utils.formatdate(t, usegmt=True).replace("GMT", "+0000")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    key = ""
    secret = ""
    port = 0

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", ctype="application/json", extra=()):
        if isinstance(body, str):
            body = body.encode()
        with LOCK:
            if not self.path.startswith("/_test/"):
                LOG.append("%s %s %d" % (self.command, self.path.split("?")[0], code))
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def check(self, data, token_kind):
        """Verifies the request's signature; returns (params, token) or None after a 401."""
        url = urllib.parse.urlsplit(self.path)
        params = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        if self.headers.get("Content-Type", "").startswith("application/x-www-form-urlencoded"):
            params += urllib.parse.parse_qsl(data.decode(), keep_blank_values=True)
        p = dict(params)
        base_uri = "https://127.0.0.1:%d%s" % (self.port, url.path)
        with LOCK:
            nonce = (p.get("oauth_nonce"), p.get("oauth_timestamp"))
            fresh = nonce not in NONCES
            NONCES.add(nonce)
            token = p.get("oauth_token", "")
            if token_kind == "request":
                entry = REQUEST_TOKENS.get(token)
                token_secret = entry[0] if entry and entry[1] else None
            elif token_kind == "access":
                token_secret = ACCESS_TOKENS.get(token)
            else:
                token_secret = ""
        ok = (fresh and p.get("oauth_consumer_key") == self.key and token_secret is not None
              and abs(int(p.get("oauth_timestamp", "0")) - time.time()) < 600
              and p.get("oauth_signature_method") == "HMAC-SHA1"
              and signature_ok(self.command, base_uri, params, self.secret, token_secret))
        if not ok:
            self.reply(401, '{"error": "Unauthorized"}')
            return None
        return p, token

    def metadata(self, rel, full):
        st = os.stat(full)
        meta = {"path": "/" + rel, "is_dir": os.path.isdir(full), "modified": service_date(st.st_mtime),
                "rev": "%x" % int(st.st_mtime_ns), "bytes": st.st_size}
        return meta

    def file_path(self, prefix):
        rel = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path[len(prefix):]).strip("/")
        full = os.path.normpath(os.path.join(self.root, rel))
        if not (full + "/").startswith(self.root + "/"):
            return rel, None
        return rel, full

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/_test/log":
            with LOCK:
                return self.reply(200, "\n".join(LOG), "text/plain")
        if path == "/1/oauth/authorize":
            q = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
            with LOCK:
                if q.get("oauth_token") in REQUEST_TOKENS:
                    REQUEST_TOKENS[q["oauth_token"]][1] = True
            target = q.get("oauth_callback", "")
            sep = "&" if "?" in target else "?"
            return self.reply(302, "", "text/plain",
                              [("Location", target + sep + "oauth_token=" + enc(q.get("oauth_token", "")))])
        if path == "/1/oauth/request_token":
            if not self.check(b"", "none"):
                return
            token, secret = secrets.token_hex(8), secrets.token_hex(8)
            with LOCK:
                REQUEST_TOKENS[token] = [secret, False]
            return self.reply(200, "oauth_token_secret=%s&oauth_token=%s" % (secret, token), "text/plain")
        if path == "/1/oauth/access_token":
            checked = self.check(b"", "request")
            if not checked:
                return
            token, secret = secrets.token_hex(8), secrets.token_hex(8)
            with LOCK:
                del REQUEST_TOKENS[checked[1]]
                ACCESS_TOKENS[token] = secret
            return self.reply(200, "oauth_token_secret=%s&oauth_token=%s&uid=42" % (secret, token), "text/plain")
        if path.startswith("/1/metadata/sandbox"):
            if not self.check(b"", "access"):
                return
            rel, full = self.file_path("/1/metadata/sandbox")
            if not full or not os.path.exists(full):
                return self.reply(404, '{"error": "Path not found"}')
            meta = self.metadata(rel, full)
            if meta["is_dir"]:
                meta["contents"] = [self.metadata((rel + "/" + n).strip("/"), os.path.join(full, n))
                                    for n in sorted(os.listdir(full)) if not n.startswith(".")]
            return self.reply(200, json.dumps(meta))
        if path.startswith("/1/files/sandbox"):
            if not self.check(b"", "access"):
                return
            rel, full = self.file_path("/1/files/sandbox")
            if not full or not os.path.isfile(full):
                return self.reply(404, '{"error": "File not found"}')
            with open(full, "rb") as f:
                data = f.read()
            return self.reply(200, data, "application/octet-stream",
                              [("x-dropbox-metadata", json.dumps(self.metadata(rel, full)))])
        self.reply(404, '{"error": "Unknown"}')

    def do_PUT(self):
        data = self.body()
        if not urllib.parse.urlsplit(self.path).path.startswith("/1/files_put/sandbox"):
            return self.reply(404, '{"error": "Unknown"}')
        if not self.check(b"", "access"):
            return
        rel, full = self.file_path("/1/files_put/sandbox")
        if not full or not rel:
            return self.reply(400, '{"error": "Bad path"}')
        os.makedirs(os.path.dirname(full), exist_ok=True)
        temp = full + ".part"
        with open(temp, "wb") as f:
            f.write(data)
        os.replace(temp, full)
        self.reply(200, json.dumps(self.metadata(rel, full)))

    def do_POST(self):
        data = self.body()
        path = urllib.parse.urlsplit(self.path).path
        if path == "/_test/revoke":
            with LOCK:
                ACCESS_TOKENS.clear()
            return self.reply(200, "", "text/plain")
        if path != "/1/fileops/copy":
            return self.reply(404, '{"error": "Unknown"}')
        checked = self.check(data, "access")
        if not checked:
            return
        p = checked[0]
        src = os.path.normpath(os.path.join(self.root, p.get("from_path", "").strip("/")))
        dst = os.path.normpath(os.path.join(self.root, p.get("to_path", "").strip("/")))
        if not (src.startswith(self.root + "/") and dst.startswith(self.root + "/")) or not os.path.isfile(src):
            return self.reply(404, '{"error": "Path not found"}')
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        with open(src, "rb") as f, open(dst, "wb") as g:
            g.write(f.read())
        self.reply(200, json.dumps(self.metadata(p["to_path"].strip("/"), dst)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--app-key", required=True)
    ap.add_argument("--app-secret", required=True)
    a = ap.parse_args()
    Handler.root = os.path.abspath(a.root)
    Handler.key, Handler.secret = a.app_key, a.app_secret
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    Handler.port = server.server_address[1]
    print("PORT %d" % Handler.port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
