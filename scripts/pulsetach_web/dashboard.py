"""The dashboard's HTTP server: the page and its files, the event stream, the records as CSV and
the three writes. Python's standard library only; one poll loop (poller.Poller) behind it all."""

import http.server
import json
import os
import queue
import socket
import threading
import urllib.parse

from . import guard
from .poller import Poller, Refused

PAGE_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page")
# The chart library ships in page/vendor/ in the release archive; from the source tree it is
# Debian's copy (package libjs-chart.js).
CHART_LIBRARY = [os.path.join(PAGE_FOLDER, "vendor", "chart.min.js"),
                 "/usr/share/javascript/chart.js/chart.min.js"]
PAGE_FILES = {
    "/": ("index.html", "text/html; charset=utf-8"),
    "/static/dashboard.js": ("dashboard.js", "text/javascript; charset=utf-8"),
    "/static/dashboard.css": ("dashboard.css", "text/css; charset=utf-8"),
}
TOKEN_HEADER = "X-Pulsetach-Token"
KEEPALIVE_SECONDS = 15.0
LARGEST_BODY = 1024
Z_LARGEST = 0xFFFFFFFF
# The page and everything it loads come from this server; nothing from the network, no frames.
PAGE_POLICY = ("default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
               "connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'; "
               "base-uri 'none'; form-action 'none'")


def chart_library():
    for path in CHART_LIBRARY:
        if os.path.isfile(path):
            return path
    return None


class DashboardError(Exception):
    pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, dashboard):
        host = address[0]
        if ":" in host:
            self.address_family = socket.AF_INET6
        self.dashboard = dashboard
        super().__init__(address, handler)


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "pulsetach-monitor"
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # the terminal shows the URL, not every request
        pass

    @property
    def dashboard(self):
        return self.server.dashboard

    # --- answers -------------------------------------------------------------------------

    def _send(self, status, body, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "no-referrer")
        for name, value in extra:
            self.send_header(name, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _json(self, status, data):
        self._send(status, json.dumps(data).encode(), "application/json")

    def _refuse(self, status, message):
        self._json(status, {"error": message})

    def _allowed(self):
        """Host and Origin are this server's own; else a 403 has been sent."""
        host = self.headers.get("Host")
        if not guard.host_allowed(host, self.dashboard.names, self.dashboard.port):
            self._refuse(403, "this server does not answer to the host %r" % (host or ""))
            return False
        if not guard.origin_allowed(self.headers.get("Origin"), host):
            self._refuse(403, "requests from another site's pages are refused")
            return False
        return True

    # --- GET -------------------------------------------------------------------------------

    def do_GET(self):
        if not self._allowed():
            return
        path = urllib.parse.urlsplit(self.path).path
        if path in PAGE_FILES:
            name, content_type = PAGE_FILES[path]
            with open(os.path.join(PAGE_FOLDER, name), "rb") as file:
                body = file.read()
            self._send(200, body, content_type,
                       [("Content-Security-Policy", PAGE_POLICY), ("X-Frame-Options", "DENY")])
        elif path == "/static/chart.min.js":
            with open(self.dashboard.chart_library, "rb") as file:
                self._send(200, file.read(), "text/javascript; charset=utf-8")
        elif path == "/favicon.ico":
            self._send(204, b"", "image/x-icon")
        elif path == "/events":
            self._events()
        elif path.startswith("/records/") and path.endswith(".csv"):
            self._record_csv(path[len("/records/"):-len(".csv")])
        else:
            self._refuse(404, "no such page")

    do_HEAD = do_GET

    def _record_csv(self, number):
        record = self.dashboard.poller.record(int(number)) if number.isdigit() else None
        if record is None:
            self._refuse(404, "no such record (the dashboard keeps the last few)")
            return
        rates = [r if r is not None else float("nan") for r in record["samples"]]
        self._send(200, self.dashboard.csv_text(rates).encode(), "text/csv; charset=utf-8",
                   [("Content-Disposition",
                     'attachment; filename="pulsetach-record-%d.csv"' % record["number"])])

    def _events(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.end_headers()
        self.close_connection = True
        q = self.dashboard.poller.subscribe()
        try:
            while True:
                try:
                    message = q.get(timeout=KEEPALIVE_SECONDS)
                except queue.Empty:
                    message = b": still here\n\n"
                if message is None:
                    return
                self.wfile.write(message)
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, TimeoutError):
            pass
        finally:
            self.dashboard.poller.unsubscribe(q)

    # --- POST: the writes --------------------------------------------------------------------

    def do_POST(self):
        # A refused write's body is left unread: the connection ends with the answer, so that
        # the body is never taken for the next request.
        self.close_connection = True
        if not self._allowed():
            return
        if "Transfer-Encoding" in self.headers:
            self._refuse(411, "a write's body comes with its Content-Length")
            return
        if not guard.token_matches(self.headers.get(TOKEN_HEADER), self.dashboard.token):
            self._refuse(403, "writes need this run's token: open the URL that "
                         "pulsetach-monitor printed")
            return
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if not 0 <= length <= LARGEST_BODY:
            self._refuse(400, "a write's body is a small JSON object")
            return
        body = self.rfile.read(length)
        path = urllib.parse.urlsplit(self.path).path
        poller = self.dashboard.poller
        try:
            if path == "/api/z":
                self._json(200, {"z": poller.write_z(self._z_value(body))})
            elif path == "/api/record/start":
                poller.start_record()
                self._json(200, {"ok": True})
            elif path == "/api/record/end":
                poller.end_record()
                self._json(200, {"ok": True})
            else:
                self._refuse(404, "no such write")
        except Refused as refusal:
            self._refuse(refusal.status, str(refusal))

    def _z_value(self, body):
        if self.headers.get("Content-Type", "").split(";")[0].strip() != "application/json":
            raise Refused(415, "z comes as JSON: {\"value\": N}")
        try:
            value = json.loads(body.decode())["value"]
        except (ValueError, KeyError, TypeError, UnicodeDecodeError):
            raise Refused(400, "z comes as JSON: {\"value\": N}") from None
        if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= Z_LARGEST:
            raise Refused(400, "z is a whole number from 0 to %d" % Z_LARGEST)
        return value


class Dashboard:
    def __init__(self, address, connect, follower, csv_text, on_record, error_type, status,
                 rate):
        self.chart_library = chart_library()
        if self.chart_library is None:
            raise DashboardError("the chart library is missing: neither %s is there "
                                 "(Debian package libjs-chart.js)" % " nor ".join(CHART_LIBRARY))
        self.csv_text = csv_text
        self.token = guard.new_token()
        self.poller = Poller(connect, follower, on_record, error_type, rate, status)
        host, port = address
        try:
            self.server = Server((host, port), Handler, self)
        except OSError as error:
            raise DashboardError("cannot listen on %s:%d: %s" %
                                 (host, port, error.strerror or error)) from None
        self.port = self.server.server_address[1]
        self.names = guard.own_names(host)
        shown = "127.0.0.1" if host in guard.WILDCARDS else host
        if ":" in shown:
            shown = "[%s]" % shown
        self.url = "http://%s:%d/?token=%s" % (shown, self.port, self.token)

    def serve_forever(self):
        thread = threading.Thread(target=self.poller.run, name="poll loop", daemon=True)
        thread.start()
        try:
            self.server.serve_forever(poll_interval=0.25)
        finally:
            self.poller.stop()
            self.server.server_close()
