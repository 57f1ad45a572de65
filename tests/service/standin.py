#!/usr/bin/env python3
"""Loopback stand-in of the product's web service, for tests and the demo.

One daemon process listens on a control port (127.0.0.1 only). Each test asks
it for a session: a fresh listener port that the programs under test use as
their HTTP proxy (http_proxy=http://127.0.0.1:PORT). Requests then arrive with
absolute URLs and are routed by host name, so one session can play both
configuration hosts and any number of API hosts. Every request a session
receives is recorded (method, full URL, headers, body, signature verdict).

Scenario of a session (JSON):

    {"hosts": {"conf1.tavrinip.example": {"mode": "config",
                                          "config": "http://api1.example|http://api2.example"},
               "api1.example": {"mode": "json"},
               "api2.example": {"mode": "html", "delay_ms": 300}},
     "default": {"mode": "refuse"}}

Host behaviours ("mode"):
    json     API paths answer JSON after checking "qx-sign" (a wrong or
             missing signature gets an HTML 403 page); "body" overrides the
             JSON text, "status" the status code
    html     an HTML error page ("status", default 502)
    hang     accept the request and never answer (until the client gives up)
    refuse   reset the connection without an answer
    config   "/quenlo/bg.gif" carries the enciphered "config" text between the
             page markers (fresh expiry and random text on every request);
             "case": "lower" | "upper" | "mixed" for the hex digits
    payload  "/quenlo/bg.gif" carries the given raw "payload" between markers
    page     every path answers the raw "page" text (status "status", 200)
    stream   every path answers a body of "prefix", "fill" repeated up to
             "length" bytes in all, and "suffix" (latin-1 texts; the body is
             made piece by piece, so 100 MB cost no memory); "chunk" bytes per
             write (65536), "pause_ms" between writes (a trickle), "chunked":
             true for chunked transfer coding, "reset_after": N to reset the
             connection after N body bytes, "headers": extra header lines
             (e.g. a "Location" with "status": 302), "status" (200)
Common keys: "delay_ms" (wait before answering), "fail_first" (refuse the
first N requests to that host, then behave as configured).

Command line (the state directory holds control.port, standin.pid, the log):
    standin.py serve   --state-dir DIR       run in the foreground
    standin.py start   --state-dir DIR       start detached unless running
    standin.py stop    --state-dir DIR
    standin.py session --state-dir DIR [--scenario JSON|@FILE]   prints "ID PORT"
    standin.py host    --state-dir DIR --session N --host NAME --behaviour JSON
    standin.py records --state-dir DIR --session N [--json]
    standin.py encode  --text TEXT [--case lower|upper|mixed]
"""

import _thread
import argparse
import base64
import hashlib
import json
import os
import random
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SIGNING_KEY = b"R7&kQ2w!Zp9#Lm4^Tx8@Hc3*Vb6%Nd1$"
CONFIG_KEY = b"quenloport"
SIGNED_HEADER_NAMES = (
    "qx-auth-name", "qx-platform", "qx-version", "qx-union-id", "qx-oem",
    "qx-session-id", "qx-uid", "qx-username", "qx-timestamp", "qx-language",
)
START_MARKER = "5B2D3E"
END_MARKER = "3C2D5D"
CONFIG_PATH = "/quenlo/bg.gif"
API_PATHS = ("api/client/check_update", "api/client/client_log")
DEFAULT_JSON = {
    "api/client/check_update": '{"code":0,"msg":"ok","data":{"update":false}}',
    "api/client/client_log": '{"code":0,"msg":"ok"}',
}
HANG_LIMIT_SECONDS = 120


# ---------------------------------------------------------------- wire format

def xor_with_key(data, key):
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


def encode_config(text, now=None, random_text=None, case="lower", key=CONFIG_KEY):
    """Enciphers the configuration text as the service publishes it.

    Returns a dict with the hex payload and the parts that went into it.
    """
    if isinstance(text, str):
        text = text.encode("latin-1")
    if now is None:
        now = int(time.time())
    expiry = str((now + 600) * 1000).encode("ascii")
    if len(expiry) != 13:
        raise ValueError("expiry is not 13 digits")
    if random_text is None:
        random_text = bytes(random.randint(32, 121) for _ in range(13))
    elif isinstance(random_text, str):
        random_text = random_text.encode("latin-1")
    if len(random_text) != 13:
        raise ValueError("the random text must be 13 bytes")
    body_key = hashlib.md5(expiry + random_text + key).hexdigest().encode("ascii")
    body = xor_with_key(base64.b64encode(text), body_key)
    masked_expiry = xor_with_key(expiry, random_text)
    masked_random = xor_with_key(random_text, key)
    x = base64.b64encode(body + masked_expiry + masked_random)
    payload = x.hex()
    if case == "upper":
        payload = payload.upper()
    elif case == "mixed":
        payload = "".join(c.upper() if i % 3 == 0 else c for i, c in enumerate(payload))
    return {
        "payload": payload,
        "a": expiry.decode("ascii"),
        "r": random_text.decode("latin-1"),
        "x": x.decode("ascii"),
    }


def decode_config(payload, key=CONFIG_KEY):
    """The reverse of encode_config (for self-checks of the encoder)."""
    raw = base64.b64decode(bytes.fromhex(payload))
    body, masked_expiry, masked_random = raw[:-26], raw[-26:-13], raw[-13:]
    random_text = xor_with_key(masked_random, key)
    expiry = xor_with_key(masked_expiry, random_text)
    body_key = hashlib.md5(expiry + random_text + key).hexdigest().encode("ascii")
    return base64.b64decode(xor_with_key(body, body_key))


def signed_text(header_values):
    """name=value of the non-empty signed headers, by name, then the key."""
    pairs = []
    for name in sorted(SIGNED_HEADER_NAMES):
        value = header_values.get(name, "")
        if value:
            pairs.append("%s=%s" % (name, value))
    return "&".join(pairs).encode("utf-8") + SIGNING_KEY


def compute_sign(header_values):
    return hashlib.md5(signed_text(header_values)).hexdigest()


def signature_verdict(headers):
    """'valid', 'invalid' or 'missing' for a list of (name, value) pairs."""
    values = {}
    sign = None
    for name, value in headers:
        lower = name.lower()
        if lower == "qx-sign":
            sign = value
        elif lower in SIGNED_HEADER_NAMES:
            values[lower] = value
    if sign is None:
        return "missing"
    return "valid" if sign == compute_sign(values) else "invalid"


# ---------------------------------------------------------------- sessions

def stream_pieces(prefix, fill, middle_length, suffix, piece_size):
    """prefix, fill repeated to middle_length bytes, suffix: in pieces of
    piece_size bytes (the last may be shorter), never all in memory."""
    block = fill * (piece_size // len(fill) + 2)
    pending = bytearray(prefix)
    position = 0
    while position < middle_length or pending or suffix:
        while len(pending) < piece_size and position < middle_length:
            count = min(piece_size - len(pending), middle_length - position)
            offset = position % len(fill)
            pending += block[offset:offset + count]
            position += count
        if position >= middle_length and suffix is not None:
            pending += suffix
            suffix = None
        while len(pending) >= piece_size or (position >= middle_length and suffix is None and pending):
            yield bytes(pending[:piece_size])
            del pending[:piece_size]


def html_page(status, title):
    return ("<!DOCTYPE html>\n<html><head><title>%d %s</title></head>"
            "<body><h1>%d %s</h1><p>stand-in service</p></body></html>\n"
            % (status, title, status, title)).encode("utf-8")


class SessionServer(ThreadingHTTPServer):
    # socketserver's default backlog of 5 drops the connections of a client
    # that opens many at once (the probe of every candidate address), which
    # then wait a second for the SYN to be sent again: a service's real
    # server would take them.
    request_queue_size = 128

    def process_request(self, request, client_address):
        # threading.Thread.start() waits until the new thread has run, which
        # here costs about 3 ms per connection (19 starts: 51-64 ms, against
        # under 2 ms for bare thread starts): a burst of connections, such
        # as the probe of every candidate address, queued behind each other's
        # start, the last one answered 40-70 ms after the first. The handler
        # threads are daemon threads that nothing joins, so a bare thread
        # does the same work without the wait.
        _thread.start_new_thread(self.process_request_thread, (request, client_address))


class Session:
    def __init__(self, session_id, scenario):
        self.id = session_id
        self.lock = threading.Lock()
        self.scenario = self._normalised(scenario)
        self.records = []
        self.host_counts = {}
        self.started = time.monotonic()
        self.closed = threading.Event()
        self.server = SessionServer(("127.0.0.1", 0), ProxyHandler)
        self.server.daemon_threads = True
        self.server.session = self
        self.port = self.server.server_address[1]
        # A short poll interval: closing a session waits for the loop to notice.
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05},
                                       daemon=True)
        self.thread.start()

    @staticmethod
    def _normalised(scenario):
        scenario = dict(scenario or {})
        hosts = {name.lower(): dict(behaviour) for name, behaviour in (scenario.get("hosts") or {}).items()}
        return {"hosts": hosts, "default": dict(scenario.get("default") or {"mode": "refuse"})}

    def set_scenario(self, scenario):
        with self.lock:
            self.scenario = self._normalised(scenario)

    def set_host(self, host, behaviour):
        with self.lock:
            self.scenario["hosts"][host.lower()] = dict(behaviour)

    def behaviour_for(self, host):
        """The host's behaviour and how many requests it had before this one."""
        with self.lock:
            behaviour = self.scenario["hosts"].get(host.lower(), self.scenario["default"])
            count = self.host_counts.get(host.lower(), 0)
            self.host_counts[host.lower()] = count + 1
            return dict(behaviour), count

    def record(self, entry):
        with self.lock:
            entry["seq"] = len(self.records) + 1
            self.records.append(entry)
            return entry

    def snapshot(self):
        with self.lock:
            return [dict(r) for r in self.records]

    def clear_records(self):
        with self.lock:
            self.records = []
            self.host_counts = {}

    def close(self):
        self.closed.set()
        self.server.shutdown()
        self.server.server_close()

    def describe(self):
        with self.lock:
            return {"id": self.id, "port": self.port, "records": len(self.records),
                    "scenario": self.scenario}


class ProxyHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandIn/1.0"

    def log_message(self, fmt, *args):
        pass

    def _target(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.scheme and parts.netloc:
            host = parts.hostname or ""
            return host, parts.path, parts.query, self.path
        host = (self.headers.get("Host") or "").split(":")[0]
        parts = urllib.parse.urlsplit("http://placeholder" + self.path)
        return host, parts.path, parts.query, "http://%s%s" % (host, self.path)

    def _read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _handle(self):
        session = self.server.session
        host, path, query, url = self._target()
        body = self._read_body()
        headers = [[name, value] for name, value in self.headers.items()]
        behaviour, earlier = session.behaviour_for(host)
        mode = behaviour.get("mode", "refuse")
        if earlier < int(behaviour.get("fail_first", 0)):
            mode = "refuse"
        entry = session.record({
            "time": round(time.monotonic() - session.started, 4),
            "method": self.command,
            "url": url,
            "host": host,
            "path": path,
            "query": query,
            "headers": headers,
            "body": body.decode("utf-8", errors="replace"),
            "body_base64": base64.b64encode(body).decode("ascii"),
            "signature": signature_verdict(headers),
            "mode": mode,
        })
        delay = float(behaviour.get("delay_ms", 0)) / 1000.0
        if delay > 0 and session.closed.wait(delay):
            return self._reset()
        if mode == "refuse":
            return self._reset()
        if mode == "hang":
            return self._hang()
        if mode == "html":
            status = int(behaviour.get("status", 502))
            return self._send(status, "text/html; charset=utf-8", html_page(status, "Bad Gateway"))
        if mode == "stream":
            return self._stream(behaviour)
        if mode == "page":
            return self._send(int(behaviour.get("status", 200)), behaviour.get("content_type", "text/html"),
                              behaviour.get("page", "").encode("latin-1"))
        if mode in ("config", "payload"):
            if path != CONFIG_PATH:
                return self._send(404, "text/html; charset=utf-8", html_page(404, "Not Found"))
            if mode == "config":
                encoded = encode_config(behaviour.get("config", ""), case=behaviour.get("case", "lower"))
                payload = encoded["payload"]
                entry["published"] = {"a": encoded["a"], "r": encoded["r"]}
            else:
                payload = behaviour.get("payload", "")
            page = ("GIF89a\x01\x00\x01\x00<!-- image data -->" + START_MARKER + payload + END_MARKER
                    + "<!-- end -->")
            return self._send(200, "image/gif", page.encode("latin-1"))
        if mode == "json":
            api_path = path.lstrip("/")
            if api_path not in API_PATHS:
                return self._send(404, "text/html; charset=utf-8", html_page(404, "Not Found"))
            if entry["signature"] != "valid":
                return self._send(403, "text/html; charset=utf-8", html_page(403, "Forbidden"))
            answer = behaviour.get("body", DEFAULT_JSON[api_path])
            return self._send(int(behaviour.get("status", 200)), "application/json", answer.encode("utf-8"))
        return self._send(500, "text/html; charset=utf-8", html_page(500, "Unknown stand-in mode"))

    def _send(self, status, content_type, payload):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(payload)
        self.close_connection = True

    def _stream(self, behaviour):
        prefix = behaviour.get("prefix", "").encode("latin-1")
        suffix = behaviour.get("suffix", "").encode("latin-1")
        fill = behaviour.get("fill", "x").encode("latin-1") or b"x"
        length = max(int(behaviour.get("length", 0)), len(prefix) + len(suffix))
        piece_size = max(1, int(behaviour.get("chunk", 65536)))
        pause = float(behaviour.get("pause_ms", 0)) / 1000.0
        reset_after = behaviour.get("reset_after")
        chunked = bool(behaviour.get("chunked", False))
        self.send_response(int(behaviour.get("status", 200)))
        self.send_header("Content-Type", behaviour.get("content_type", "text/html"))
        for name, value in (behaviour.get("headers") or {}).items():
            self.send_header(name, str(value))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        sent = 0
        for piece in stream_pieces(prefix, fill, length - len(prefix) - len(suffix), suffix, piece_size):
            if reset_after is not None and sent + len(piece) >= int(reset_after):
                self.wfile.write(piece[:max(0, int(reset_after) - sent)])
                return self._reset()
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
            sent += len(piece)
            if pause > 0 and self.server.session.closed.wait(pause):
                return self._reset()
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
        return None

    def _reset(self):
        # SO_LINGER with a zero timeout makes close() send a reset: the client
        # sees its connection refused mid-way, with no answer at all.
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        self.close_connection = True
        try:
            self.connection.close()
        except OSError:
            pass

    def _hang(self):
        # Keep the connection open without a byte of answer until the client
        # gives up (or the session ends).
        self.close_connection = True
        deadline = time.monotonic() + HANG_LIMIT_SECONDS
        self.connection.settimeout(0.2)
        while time.monotonic() < deadline and not self.server.session.closed.is_set():
            try:
                if not self.connection.recv(4096):
                    break
            except socket.timeout:
                continue
            except OSError:
                break

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, OSError):
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_CONNECT = do_OPTIONS = _handle


# ---------------------------------------------------------------- control

class Daemon:
    def __init__(self):
        self.lock = threading.Lock()
        self.sessions = {}
        self.next_id = 1
        self.stopping = threading.Event()

    def create_session(self, scenario):
        with self.lock:
            session_id = self.next_id
            self.next_id += 1
        session = Session(session_id, scenario)
        with self.lock:
            self.sessions[session_id] = session
        return session

    def session(self, session_id):
        with self.lock:
            return self.sessions.get(session_id)

    def close_session(self, session_id):
        with self.lock:
            session = self.sessions.pop(session_id, None)
        if session:
            session.close()
        return session is not None

    def close_all(self):
        with self.lock:
            sessions = list(self.sessions.values())
            self.sessions.clear()
        for session in sessions:
            session.close()


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandInControl/1.0"

    def log_message(self, fmt, *args):
        pass

    def _json_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length <= 0:
            return {}
        return json.loads(self.rfile.read(length).decode("utf-8"))

    def _answer(self, status, document):
        payload = json.dumps(document, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def _route(self):
        daemon = self.server.daemon
        parts = [p for p in urllib.parse.urlsplit(self.path).path.split("/") if p]
        try:
            request = self._json_body()
        except ValueError as error:
            return self._answer(400, {"error": "bad JSON: %s" % error})
        method = self.command
        if parts == ["health"] and method == "GET":
            return self._answer(200, {"ok": True, "pid": os.getpid()})
        if parts == ["shutdown"] and method == "POST":
            self._answer(200, {"ok": True})
            daemon.stopping.set()
            return None
        if parts == ["encode"] and method == "POST":
            try:
                encoded = encode_config(request.get("text", ""), now=request.get("now"),
                                        random_text=request.get("random"), case=request.get("case", "lower"))
            except (ValueError, UnicodeEncodeError) as error:
                return self._answer(400, {"error": str(error)})
            return self._answer(200, encoded)
        if parts == ["sign"] and method == "POST":
            values = {k.lower(): v for k, v in (request.get("headers") or {}).items()}
            return self._answer(200, {"sign": compute_sign(values),
                                      "text": signed_text(values).decode("utf-8", errors="replace")})
        if parts == ["sessions"] and method == "POST":
            session = daemon.create_session(request.get("scenario"))
            return self._answer(200, {"id": session.id, "port": session.port})
        if parts == ["sessions"] and method == "GET":
            with daemon.lock:
                sessions = list(daemon.sessions.values())
            return self._answer(200, [s.describe() for s in sessions])
        if len(parts) >= 2 and parts[0] == "sessions":
            try:
                session_id = int(parts[1])
            except ValueError:
                return self._answer(404, {"error": "no such session"})
            session = daemon.session(session_id)
            if session is None:
                return self._answer(404, {"error": "no such session"})
            rest = parts[2:]
            if rest == [] and method == "DELETE":
                daemon.close_session(session_id)
                return self._answer(200, {"ok": True})
            if rest == [] and method == "GET":
                return self._answer(200, session.describe())
            if rest == ["scenario"] and method == "PUT":
                session.set_scenario(request)
                return self._answer(200, {"ok": True})
            if len(rest) == 2 and rest[0] == "hosts" and method == "PUT":
                session.set_host(urllib.parse.unquote(rest[1]), request)
                return self._answer(200, {"ok": True})
            if rest == ["records"] and method == "GET":
                return self._answer(200, session.snapshot())
            if rest == ["records"] and method == "DELETE":
                session.clear_records()
                return self._answer(200, {"ok": True})
        return self._answer(404, {"error": "unknown control request %s %s" % (method, self.path)})

    do_GET = do_POST = do_PUT = do_DELETE = _route


def write_atomically(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w") as handle:
        handle.write(text)
    os.replace(temporary, path)


def serve(state_dir):
    os.makedirs(state_dir, exist_ok=True)
    daemon = Daemon()
    control = ThreadingHTTPServer(("127.0.0.1", 0), ControlHandler)
    control.daemon_threads = True
    control.daemon = daemon
    threading.Thread(target=control.serve_forever, daemon=True).start()

    def stop(signum, frame):
        daemon.stopping.set()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    write_atomically(os.path.join(state_dir, "standin.pid"), "%d\n" % os.getpid())
    write_atomically(os.path.join(state_dir, "control.port"), "%d\n" % control.server_address[1])
    print("stand-in control port %d, pid %d" % (control.server_address[1], os.getpid()), flush=True)
    try:
        while not daemon.stopping.wait(0.5):
            pass
    finally:
        for name in ("control.port", "standin.pid"):
            try:
                os.remove(os.path.join(state_dir, name))
            except FileNotFoundError:
                pass
        control.shutdown()
        control.server_close()
        daemon.close_all()
    return 0


# ---------------------------------------------------------------- client side

def control_port(state_dir):
    try:
        with open(os.path.join(state_dir, "control.port")) as handle:
            return int(handle.read().strip())
    except (OSError, ValueError):
        return None


def control_request(state_dir, method, path, document=None, timeout=10):
    port = control_port(state_dir)
    if port is None:
        raise RuntimeError("no stand-in running in %s (standin.py start --state-dir %s)" % (state_dir, state_dir))
    data = None if document is None else json.dumps(document).encode("utf-8")
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    # The control port is loopback: never through a proxy of the environment.
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(request, timeout=timeout) as response:
        return json.loads(response.read().decode("utf-8"))


def is_running(state_dir):
    try:
        return bool(control_request(state_dir, "GET", "/health", timeout=2).get("ok"))
    except (RuntimeError, OSError, ValueError):
        return False


def start(state_dir):
    os.makedirs(state_dir, exist_ok=True)
    if is_running(state_dir):
        print(control_port(state_dir))
        return 0
    log = open(os.path.join(state_dir, "standin.log"), "ab")
    subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", "--state-dir", state_dir],
                     stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
                     close_fds=True)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        if is_running(state_dir):
            print(control_port(state_dir))
            return 0
        time.sleep(0.05)
    print("the stand-in did not come up; see %s" % os.path.join(state_dir, "standin.log"), file=sys.stderr)
    return 1


def stop(state_dir):
    if not is_running(state_dir):
        return 0
    pid = None
    try:
        with open(os.path.join(state_dir, "standin.pid")) as handle:
            pid = int(handle.read().strip())
    except (OSError, ValueError):
        pass
    try:
        control_request(state_dir, "POST", "/shutdown")
    except (OSError, ValueError):
        pass
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and control_port(state_dir) is not None:
        time.sleep(0.05)
    if control_port(state_dir) is not None and pid:
        os.kill(pid, signal.SIGTERM)
    return 0


def load_json_argument(text):
    if text.startswith("@"):
        with open(text[1:]) as handle:
            return json.load(handle)
    return json.loads(text)


def print_records(records):
    for record in records:
        print("#%d +%.3fs %s %s  [%s, signature %s]" % (record["seq"], record["time"], record["method"],
                                                       record["url"], record["mode"], record["signature"]))
        for name, value in record["headers"]:
            if name.lower().startswith("qx-"):
                print("    %s: %s" % (name, value))
        if record["body"]:
            print("    body: %s" % record["body"])


def main(argv):
    parser = argparse.ArgumentParser(description="loopback stand-in of the web service")
    commands = parser.add_subparsers(dest="command", required=True)
    for name in ("serve", "start", "stop", "sessions"):
        commands.add_parser(name).add_argument("--state-dir", required=True)
    session = commands.add_parser("session")
    session.add_argument("--state-dir", required=True)
    session.add_argument("--scenario", default="{}")
    host = commands.add_parser("host")
    host.add_argument("--state-dir", required=True)
    host.add_argument("--session", type=int, required=True)
    host.add_argument("--host", required=True)
    host.add_argument("--behaviour", required=True)
    records = commands.add_parser("records")
    records.add_argument("--state-dir", required=True)
    records.add_argument("--session", type=int, required=True)
    records.add_argument("--json", action="store_true")
    close = commands.add_parser("close")
    close.add_argument("--state-dir", required=True)
    close.add_argument("--session", type=int, required=True)
    encode = commands.add_parser("encode")
    encode.add_argument("--text", required=True)
    encode.add_argument("--case", default="lower", choices=("lower", "upper", "mixed"))
    args = parser.parse_args(argv)

    if args.command == "serve":
        return serve(args.state_dir)
    if args.command == "start":
        return start(args.state_dir)
    if args.command == "stop":
        return stop(args.state_dir)
    if args.command == "encode":
        print(encode_config(args.text, case=args.case)["payload"])
        return 0
    try:
        if args.command == "sessions":
            print(json.dumps(control_request(args.state_dir, "GET", "/sessions"), indent=2))
        elif args.command == "session":
            created = control_request(args.state_dir, "POST", "/sessions",
                                      {"scenario": load_json_argument(args.scenario)})
            print(created["id"], created["port"])
        elif args.command == "host":
            control_request(args.state_dir, "PUT", "/sessions/%d/hosts/%s" % (
                args.session, urllib.parse.quote(args.host, safe="")), load_json_argument(args.behaviour))
        elif args.command == "records":
            found = control_request(args.state_dir, "GET", "/sessions/%d/records" % args.session)
            if args.json:
                print(json.dumps(found, indent=2, ensure_ascii=False))
            else:
                print_records(found)
        elif args.command == "close":
            control_request(args.state_dir, "DELETE", "/sessions/%d" % args.session)
    except urllib.error.HTTPError as error:
        print("stand-in: %s" % error.read().decode("utf-8", errors="replace"), file=sys.stderr)
        return 1
    except (RuntimeError, OSError) as error:
        print("stand-in: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
