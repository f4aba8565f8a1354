#!/usr/bin/env python3
"""Loopback stand-in of the cloud store's HTTP API (version 2) for the tests.

One HTTPS server on 127.0.0.1 plays the API, content and web hosts; it prints
"PORT <n>" once it listens. Files live below --root, the application folder.
Access is granted by the OAuth 2 authorisation-code flow with PKCE (RFC 7636,
S256, no client secret); access tokens live --expires-in seconds, refresh
tokens until revoked.

  GET  /oauth2/authorize            the user's page: grants at once (or refuses,
                                    see /_test/refuse) and redirects the browser
                                    to redirect_uri with code (or error) and state
  POST /oauth2/token                grant_type authorization_code (code,
                                    client_id, redirect_uri, code_verifier) or
                                    refresh_token (refresh_token, client_id);
                                    400 invalid_grant when refused
  POST /2/files/get_metadata        {"path"}
  POST /2/files/list_folder         {"path", "recursive"}; --page-size entries a page
  POST /2/files/list_folder/continue {"cursor"}
  POST /2/files/download            argument in Dropbox-API-Arg; metadata in Dropbox-API-Result
  POST /2/files/upload              argument in Dropbox-API-Arg, the file as the body;
                                    mode "add" (the default), "overwrite" or
                                    {".tag": "update", "update": rev}: a file
                                    already there with other content, or of
                                    another revision, is 409 path/conflict/file
  POST /2/files/copy_v2             {"from_path", "to_path"}
  POST /2/auth/token/revoke         no argument ("null"): withdraws the access
                                    token of the call, its refresh token and
                                    every access token made from that
Every /2/ call needs "Authorization: Bearer <access token>" (401 otherwise); a
missing path is 409 path/not_found. A file's "rev" changes with every change
of it, also within one second; "server_modified" has whole seconds.
Test controls: POST /_test/expire (every access token runs out), POST
/_test/revoke (every token, refresh tokens too, is withdrawn), POST
/_test/refuse (the next authorisation is refused by the user), POST
/_test/throttle {"count": n, "retry_after": s} (the next n /2/ calls are
answered 429 too_many_requests with Retry-After: s), GET /_test/log (one line
per call: method, path, status).
--port chooses the port (0: any free one); --tokens names a file that keeps
the tokens across a restart of the stand-in.
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse

LOCK = threading.RLock()
CODES = {}    # code -> (challenge, redirect_uri)
ACCESS = {}   # token -> expiry
REFRESH = set()
ORIGIN = {}   # access token -> the refresh token it was made from
CURSORS = {}  # cursor -> remaining entries
LOG = []
REFUSE = [False]
THROTTLE = {"count": 0, "retry_after": 1}
TOKENS_FILE = [None]


def keep_tokens():
    if not TOKENS_FILE[0]:
        return
    with open(TOKENS_FILE[0] + ".part", "w") as f:
        json.dump({"access": ACCESS, "refresh": sorted(REFRESH), "origin": ORIGIN}, f)
    os.replace(TOKENS_FILE[0] + ".part", TOKENS_FILE[0])


def read_tokens():
    if not TOKENS_FILE[0] or not os.path.exists(TOKENS_FILE[0]):
        return
    with open(TOKENS_FILE[0]) as f:
        kept = json.load(f)
    ACCESS.update(kept["access"])
    REFRESH.update(kept["refresh"])
    ORIGIN.update(kept["origin"])


def content_hash(data):
    blocks = b"".join(hashlib.sha256(data[i:i + (4 << 20)]).digest() for i in range(0, len(data), 4 << 20))
    return hashlib.sha256(blocks).hexdigest()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    key = ""
    expires_in = 14400
    page_size = 1000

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

    def error(self, code, summary, tag):
        return self.reply(code, json.dumps({"error_summary": summary, "error": {".tag": tag}}))

    def conflict(self):
        return self.reply(409, json.dumps({"error_summary": "path/conflict/file/..",
                                           "error": {".tag": "path", "reason": {".tag": "conflict",
                                                                                "conflict": {".tag": "file"}},
                                                     "upload_session_id": ""}}))

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def full(self, path):
        rel = path.strip("/")
        full = os.path.normpath(os.path.join(self.root, rel))
        if full != self.root and not full.startswith(self.root + "/"):
            return None
        return full

    def metadata(self, full):
        rel = os.path.relpath(full, self.root)
        meta = {"name": os.path.basename(full), "path_display": "/" + rel, "path_lower": "/" + rel.lower(),
                "id": "id:" + hashlib.sha1(rel.encode()).hexdigest()[:12]}
        if os.path.isdir(full):
            meta[".tag"] = "folder"
            return meta
        st = os.stat(full)
        with open(full, "rb") as f:
            data = f.read()
        modified = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(st.st_mtime)))
        meta.update({".tag": "file", "server_modified": modified, "client_modified": modified,
                     "rev": "%015x" % st.st_mtime_ns, "size": st.st_size, "content_hash": content_hash(data)})
        return meta

    def authorised(self):
        auth = self.headers.get("Authorization", "")
        token = auth[7:] if auth.startswith("Bearer ") else ""
        with LOCK:
            expiry = ACCESS.get(token)
        if expiry is None or expiry < time.time():
            self.error(401, "expired_access_token/", "expired_access_token")
            return False
        return True

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/_test/log":
            with LOCK:
                text = "\n".join(LOG)
            return self.reply(200, text, "text/plain")
        if url.path == "/oauth2/authorize":
            q = dict(urllib.parse.parse_qsl(url.query))
            target = q.get("redirect_uri", "")
            if (q.get("client_id") != self.key or q.get("response_type") != "code"
                    or q.get("code_challenge_method") != "S256" or not q.get("code_challenge")
                    or not target.startswith("http://127.0.0.1:")):
                return self.reply(400, "<html>Invalid request</html>", "text/html")
            with LOCK:
                refused, REFUSE[0] = REFUSE[0], False
                code = secrets.token_urlsafe(12)
                if not refused:
                    CODES[code] = (q["code_challenge"], target)
            answer = {"error": "access_denied"} if refused else {"code": code}
            answer["state"] = q.get("state", "")
            return self.reply(302, "", "text/plain", [("Location", target + "?" + urllib.parse.urlencode(answer))])
        self.reply(404, '{"error": "Unknown"}')

    def token(self, data):
        form = dict(urllib.parse.parse_qsl(data.decode()))
        refused = json.dumps({"error": "invalid_grant", "error_description": "refused"})
        if form.get("client_id") != self.key:
            return self.reply(400, json.dumps({"error": "invalid_client"}))
        access = secrets.token_urlsafe(16)
        answer = {"access_token": access, "token_type": "bearer", "expires_in": self.expires_in}
        with LOCK:
            if form.get("grant_type") == "authorization_code":
                grant = CODES.pop(form.get("code", ""), None)
                verifier = form.get("code_verifier", "").encode()
                challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=").decode()
                if not grant or grant != (challenge, form.get("redirect_uri")):
                    return self.reply(400, refused)
                refresh = secrets.token_urlsafe(16)
                REFRESH.add(refresh)
                answer.update({"refresh_token": refresh, "uid": "42", "account_id": "dbid:test"})
            elif form.get("grant_type") == "refresh_token":
                refresh = form.get("refresh_token")
                if refresh not in REFRESH:
                    return self.reply(400, refused)
            else:
                return self.reply(400, json.dumps({"error": "unsupported_grant_type"}))
            ACCESS[access] = time.time() + self.expires_in
            ORIGIN[access] = refresh
            keep_tokens()
        self.reply(200, json.dumps(answer))

    def do_POST(self):
        data = self.body()
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/_test/"):
            with LOCK:
                if path == "/_test/expire":
                    for token in ACCESS:
                        ACCESS[token] = 0
                elif path == "/_test/revoke":
                    ACCESS.clear()
                    REFRESH.clear()
                    ORIGIN.clear()
                elif path == "/_test/refuse":
                    REFUSE[0] = True
                elif path == "/_test/throttle":
                    THROTTLE.update(json.loads(data.decode() or "{}"))
                keep_tokens()
            return self.reply(200, "", "text/plain")
        if path == "/oauth2/token":
            return self.token(data)
        if not path.startswith("/2/"):
            return self.reply(404, '{"error": "Unknown"}')
        with LOCK:
            throttled = THROTTLE["count"] > 0
            if throttled:
                THROTTLE["count"] -= 1
                wait = int(THROTTLE["retry_after"])
        if throttled:
            return self.reply(429, json.dumps({"error_summary": "too_many_requests/..",
                                               "error": {"reason": {".tag": "too_many_requests"},
                                                         "retry_after": wait}}),
                              extra=[("Retry-After", str(wait))])
        if path == "/2/auth/token/revoke":
            # The call takes no argument: the service wants "null" or nothing.
            if data.strip() not in (b"", b"null"):
                return self.reply(400, 'Error in call to API function "auth/token/revoke": request body: '
                                       'expected null, got value', "text/plain")
            if not self.authorised():
                return
            token = self.headers.get("Authorization", "")[7:]
            with LOCK:
                refresh = ORIGIN.pop(token, None)
                ACCESS.pop(token, None)
                if refresh is not None:
                    REFRESH.discard(refresh)
                    for other in [a for a, r in ORIGIN.items() if r == refresh]:
                        ORIGIN.pop(other, None)
                        ACCESS.pop(other, None)
                keep_tokens()
            return self.reply(200, "null")
        content = path in ("/2/files/download", "/2/files/upload")
        ctype = self.headers.get("Content-Type", "")
        if path == "/2/files/download" and ctype not in ("", "text/plain", "text/plain; charset=utf-8"):
            return self.reply(400, 'Bad HTTP "Content-Type" header: "%s".' % ctype, "text/plain")
        if path == "/2/files/upload" and not ctype.startswith("application/octet-stream"):
            return self.reply(400, 'Bad HTTP "Content-Type" header: "%s".' % ctype, "text/plain")
        try:
            if content:
                header = self.headers.get("Dropbox-API-Arg", "")
                header.encode("ascii")
                arg = json.loads(header)
            else:
                if not self.headers.get("Content-Type", "").startswith("application/json"):
                    return self.reply(400, "Bad Content-Type", "text/plain")
                arg = json.loads(data.decode())
        except (ValueError, UnicodeError):
            return self.reply(400, "Bad argument", "text/plain")
        if not self.authorised():
            return
        if path == "/2/files/list_folder/continue":
            with LOCK:
                rest = CURSORS.pop(arg.get("cursor"), None)
            if rest is None:
                return self.error(409, "reset/", "reset")
            return self.page(rest)
        full = self.full(arg.get("path", arg.get("from_path", "")))
        if full is None:
            return self.error(400, "path/malformed_path/", "path")
        if path == "/2/files/get_metadata":
            if not os.path.exists(full):
                return self.error(409, "path/not_found/", "path")
            return self.reply(200, json.dumps(self.metadata(full)))
        if path == "/2/files/list_folder":
            if not os.path.isdir(full):
                return self.error(409, "path/not_found/", "path")
            entries = []
            for folder, dirs, files in os.walk(full):
                dirs[:] = sorted(d for d in dirs if not d.startswith("."))
                for name in dirs + sorted(f for f in files if not f.startswith(".") and not f.endswith(".part")):
                    entries.append(self.metadata(os.path.join(folder, name)))
                if not arg.get("recursive"):
                    break
            return self.page(entries)
        if path == "/2/files/download":
            if not os.path.isfile(full):
                return self.error(409, "path/not_found/", "path")
            with open(full, "rb") as f:
                body = f.read()
            return self.reply(200, body, "application/octet-stream",
                              [("Dropbox-API-Result", json.dumps(self.metadata(full)))])
        if path == "/2/files/upload":
            mode = arg.get("mode", "add")
            tag = mode.get(".tag") if isinstance(mode, dict) else mode
            if tag not in ("add", "overwrite", "update") or full == self.root or os.path.isdir(full):
                return self.conflict() if tag in ("add", "overwrite", "update") else self.reply(400, "Bad mode", "text/plain")
            with LOCK:
                if os.path.isfile(full):
                    meta = self.metadata(full)
                    with open(full, "rb") as f:
                        same = f.read() == data
                    # The same content is no conflict: nothing is written.
                    if same and tag != "overwrite":
                        return self.reply(200, json.dumps(meta))
                    if tag == "add" or (tag == "update" and mode.get("update") != meta["rev"]):
                        return self.conflict()
                elif tag == "update":
                    return self.conflict()
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full + ".part", "wb") as f:
                    f.write(data)
                os.replace(full + ".part", full)
                return self.reply(200, json.dumps(self.metadata(full)))
        if path == "/2/files/copy_v2":
            target = self.full(arg.get("to_path", ""))
            if not os.path.isfile(full) or target is None:
                return self.error(409, "from_lookup/not_found/", "from_lookup")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(full, "rb") as f, open(target, "wb") as g:
                g.write(f.read())
            return self.reply(200, json.dumps({"metadata": self.metadata(target)}))
        self.reply(404, '{"error": "Unknown"}')

    def page(self, entries):
        first, rest = entries[:self.page_size], entries[self.page_size:]
        cursor = secrets.token_hex(8)
        with LOCK:
            CURSORS[cursor] = rest
        self.reply(200, json.dumps({"entries": first, "cursor": cursor, "has_more": bool(rest)}))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--app-key", required=True)
    ap.add_argument("--expires-in", type=int, default=14400)
    ap.add_argument("--page-size", type=int, default=1000)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--tokens")
    a = ap.parse_args()
    TOKENS_FILE[0] = a.tokens
    read_tokens()
    Handler.root = os.path.abspath(a.root)
    Handler.key = a.app_key
    Handler.expires_in = a.expires_in
    Handler.page_size = a.page_size
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
