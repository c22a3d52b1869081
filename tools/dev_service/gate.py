#!/usr/bin/env python3
# A forwarding HTTP gate in front of the stand-in, for pictures of the app offline: requests whose
# path matches DROP get their connection closed unanswered; those whose "METHOD PATH" matches
# HOLD wait SECONDS (30) before they are forwarded. Usage: UPSTREAM=http://127.0.0.1:PORT
# DROP=regex HOLD=regex gate.py LISTEN_PORT
import http.server, os, re, socketserver, sys, time, urllib.request, urllib.error
UP = os.environ["UPSTREAM"]; DROP = os.environ.get("DROP", "^$"); HOLD = os.environ.get("HOLD", "^$")
class Gate(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def relay(self):
        n = int(self.headers.get("Content-Length") or 0); body = self.rfile.read(n) if n else None
        if re.search(DROP, self.path): self.close_connection = True; self.connection.close(); return
        if re.search(HOLD, self.command + " " + self.path): time.sleep(float(os.environ.get("SECONDS", "30")))
        req = urllib.request.Request(UP + self.path, data=body, method=self.command,
            headers={k: v for k, v in self.headers.items() if k.lower() not in ("host", "content-length", "connection")})
        try: r = urllib.request.urlopen(req); code, data, hdrs = r.status, r.read(), r.headers
        except urllib.error.HTTPError as e: code, data, hdrs = e.code, e.read(), e.headers
        self.send_response(code)
        for k, v in hdrs.items():
            if k.lower() not in ("content-length", "connection", "transfer-encoding", "date", "server"): self.send_header(k, v)
        self.send_header("Content-Length", str(len(data))); self.end_headers(); self.wfile.write(data)
    do_GET = do_POST = do_PATCH = do_DELETE = relay
class S(socketserver.ThreadingMixIn, http.server.HTTPServer): daemon_threads = True
s = S(("127.0.0.1", int(sys.argv[1])), Gate); s.serve_forever()
