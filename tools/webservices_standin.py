#!/usr/bin/env python3
"""Loopback stand-in of the macros' web services for the tests, written from
each service's public API description. One HTTPS server on 127.0.0.1 plays
all four; it prints "PORT <n>" once it listens.

  POST /v4/shorten                    Bitly v4: "Authorization: Bearer <--bitly-token>",
                                      JSON {"long_url"} -> {"link", "id", "long_url"}
  POST /2/tweets                      X API v2: OAuth 1.0a user context in the
                                      Authorization header (HMAC-SHA1 over the method,
                                      the address and the oauth_* parameters; a JSON
                                      body is not signed), JSON {"text"} -> 201 {"data"}
  POST /translate, /detect            LibreTranslate: JSON {"q", "source", "target",
                                      "format", "api_key"}; a key only when --libre-key
  POST /language/translate/v2         Google Cloud Translation v2 with the key in
  POST /language/translate/v2/detect  "X-goog-api-key" (or ?key=)
Words it knows: "Guten Tag" (de) is "Good day" (en), "bonjour" (fr) is
"hello". GET /_test/log lists the calls (method, path, status, body).
"""
import argparse
import base64
import hashlib
import hmac
import http.server
import json
import ssl
import sys
import threading
import time
import urllib.parse

LOCK = threading.RLock()
LOG = []
NONCES = set()
WORDS = {"Guten Tag": ("de", {"en": "Good day"}), "bonjour": ("fr", {"en": "hello"})}


def enc(s):
    return urllib.parse.quote(s, safe="-._~")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    a = None
    port = 0

    def log_message(self, *args):
        pass

    def reply(self, code, answer, body=b""):
        data = json.dumps(answer).encode()
        with LOCK:
            if not self.path.startswith("/_test/"):
                LOG.append("%s %s %d %s" % (self.command, self.path.split("?")[0], code, body.decode(errors="replace")))
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/_test/log":
            with LOCK:
                data = "\n".join(LOG).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            return self.wfile.write(data)
        self.reply(404, {"message": "NOT_FOUND"})

    def oauth_ok(self):
        header = self.headers.get("Authorization", "")
        if not header.startswith("OAuth "):
            return False
        params = {}
        for part in header[6:].split(","):
            name, _, value = part.strip().partition("=")
            params[urllib.parse.unquote(name)] = urllib.parse.unquote(value.strip('"'))
        query = urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query)
        pairs = sorted((enc(k), enc(v)) for k, v in list(params.items()) + query if k != "oauth_signature")
        base = "&".join(["POST", enc("https://127.0.0.1:%d%s" % (self.port, urllib.parse.urlsplit(self.path).path)),
                         enc("&".join("%s=%s" % p for p in pairs))])
        key = (enc(self.a.consumer_secret) + "&" + enc(self.a.token_secret)).encode()
        expected = base64.b64encode(hmac.new(key, base.encode(), hashlib.sha1).digest()).decode()
        with LOCK:
            nonce = params.get("oauth_nonce")
            fresh = nonce not in NONCES
            NONCES.add(nonce)
        return (fresh and params.get("oauth_consumer_key") == self.a.consumer_key
                and params.get("oauth_token") == self.a.token
                and params.get("oauth_signature_method") == "HMAC-SHA1"
                and abs(int(params.get("oauth_timestamp", "0")) - time.time()) < 600
                and hmac.compare_digest(expected, params.get("oauth_signature", "")))

    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n) if n else b""
        path = urllib.parse.urlsplit(self.path).path
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
        if not self.headers.get("Content-Type", "").startswith("application/json"):
            return self.reply(415, {"message": "UNSUPPORTED_MEDIA_TYPE"}, body)
        try:
            arg = json.loads(body.decode())
        except ValueError:
            return self.reply(400, {"message": "INVALID_JSON"}, body)
        if path == "/v4/shorten":
            if self.headers.get("Authorization") != "Bearer " + self.a.bitly_token:
                return self.reply(403, {"message": "FORBIDDEN", "description": "Invalid access token"}, body)
            url = arg.get("long_url", "")
            if not url.startswith(("http://", "https://")):
                return self.reply(400, {"message": "INVALID_ARG_LONG_URL"}, body)
            short = hashlib.sha1(url.encode()).hexdigest()[:7]
            return self.reply(200, {"link": "https://bit.ly/" + short, "id": "bit.ly/" + short, "long_url": url}, body)
        if path == "/2/tweets":
            if not self.oauth_ok():
                return self.reply(401, {"title": "Unauthorized", "detail": "Unauthorized", "status": 401}, body)
            return self.reply(201, {"data": {"id": "1445880548472328192", "text": arg.get("text", "")}}, body)
        if path in ("/translate", "/detect"):
            if self.a.libre_key and arg.get("api_key") != self.a.libre_key:
                return self.reply(400 if arg.get("api_key") else 403,
                                  {"error": "Visit https://portal.example to get an API key"}, body)
            return self.libre(path, arg, body)
        if path.startswith("/language/translate/v2"):
            if (self.headers.get("X-goog-api-key") or query.get("key")) != self.a.google_key:
                return self.reply(400, {"error": {"code": 400, "message": "API key not valid. Please pass a valid API key.",
                                                  "status": "INVALID_ARGUMENT"}}, body)
            return self.google(path, arg, body)
        self.reply(404, {"message": "NOT_FOUND"}, body)

    def libre(self, path, arg, body):
        q = arg.get("q", "")
        known = WORDS.get(q)
        if path == "/detect":
            return self.reply(200, [{"language": known[0], "confidence": 90.0}] if known
                              else [{"language": "en", "confidence": 12.0}], body)
        if not arg.get("target") or not arg.get("source"):
            return self.reply(400, {"error": "Invalid request: missing target parameter"}, body)
        answer = {"translatedText": known[1].get(arg["target"], q) if known else q}
        if arg["source"] == "auto":
            answer["detectedLanguage"] = {"language": known[0] if known else "en", "confidence": 90.0}
        self.reply(200, answer, body)

    def google(self, path, arg, body):
        q = arg.get("q", "")
        known = WORDS.get(q)
        if path.endswith("/detect"):
            return self.reply(200, {"data": {"detections": [[{"language": known[0] if known else "en", "isReliable": False,
                                                               "confidence": 0.98 if known else 0.2}]]}}, body)
        if not arg.get("target"):
            return self.reply(400, {"error": {"code": 400, "message": "Missing required field target."}}, body)
        translation = {"translatedText": known[1].get(arg["target"], q) if known else q}
        if not arg.get("source"):
            translation["detectedSourceLanguage"] = known[0] if known else "en"
        self.reply(200, {"data": {"translations": [translation]}}, body)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--bitly-token", default="bitly-token")
    ap.add_argument("--consumer-key", default="ck")
    ap.add_argument("--consumer-secret", default="cs")
    ap.add_argument("--token", default="at")
    ap.add_argument("--token-secret", default="as")
    ap.add_argument("--libre-key", default="")
    ap.add_argument("--google-key", default="google-key")
    Handler.a = ap.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(Handler.a.cert, Handler.a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    Handler.port = server.server_address[1]
    print("PORT %d" % Handler.port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
