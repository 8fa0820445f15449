#!/usr/bin/env python3
"""Latency of the settings server on loopback, beside a floor measured in the same run.

Starts `tarvix-host serve` on a fresh copy of device/ and a bare loopback server that answers
every request with the real server's own answer bytes in one send. The same ordinary client
(http.client, no socket tricks) sends 2,000 requests of each kind over one kept-alive
connection and over a new connection each, to both, in turns request by request; prints median
and p99 of each and the ratio of the medians. ONVIF GetImagingSettings and SetImagingSettings (each with a fresh
UsernameToken) are also held against GET /api/values over kept-alive connections in the same run:
GetImagingSettings against the read of the 25 settings it reads (and beside the two-key read),
SetImagingSettings, which sets brightness alone, against the two-key read.
Every request's bytes (tokens included) are made before the timing starts; a time runs from the
request's send (or the connect, on a new connection) to the last byte of its answer.
Usage: http-bench.py TARVIX_HOST [REQUESTS]
"""
import base64
import datetime
import hashlib
import http.client
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"
ONVIF_USER = "bench"
ONVIF_PASSWORD = "bench-password"
# The camera keeps at most 10,000 nonces of one user within the token window; the run sends more
# tokens than that, so they are spread over users of the same password, in turns.
ONVIF_USERS = ["%s-%d" % (ONVIF_USER, i) for i in range(8)]
USERS_FILE = os.path.join("mnt", "mtd", "onvif", "users")
IMAGING_PATH = "/onvif/imaging_service"
SOAP_TYPE = "application/soap+xml; charset=utf-8"
NS = {
    "s": "http://www.w3.org/2003/05/soap-envelope",
    "timg": "http://www.onvif.org/ver20/imaging/wsdl",
    "tt": "http://www.onvif.org/ver10/schema",
    "wsse": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd",
    "wsu": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd",
}
PASSWORD_DIGEST = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest"
SOURCE = "<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>"
# ForcePersistence false: the figure is the request's, not the scheme file's save.
SET_BRIGHTNESS = ("<timg:SetImagingSettings>" + SOURCE + "<timg:ImagingSettings><tt:Brightness>61</tt:Brightness>"
                  "</timg:ImagingSettings><timg:ForcePersistence>false</timg:ForcePersistence>"
                  "</timg:SetImagingSettings>")


def soap(operation):
    """A SOAP body maker: each request carries a token of its own (a nonce is taken once)."""
    turn = [0]

    def body():
        user = ONVIF_USERS[turn[0] % len(ONVIF_USERS)]
        turn[0] += 1
        nonce = os.urandom(16)
        created = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
        digest = base64.b64encode(hashlib.sha1(nonce + created.encode() + ONVIF_PASSWORD.encode()).digest()).decode()
        header = ('<s:Header><wsse:Security xmlns:wsse="%s" xmlns:wsu="%s"><wsse:UsernameToken>'
                  "<wsse:Username>%s</wsse:Username><wsse:Password Type=\"%s\">%s</wsse:Password>"
                  "<wsse:Nonce>%s</wsse:Nonce><wsu:Created>%s</wsu:Created></wsse:UsernameToken></wsse:Security>"
                  "</s:Header>" % (NS["wsse"], NS["wsu"], user, PASSWORD_DIGEST, digest,
                                   base64.b64encode(nonce).decode(), created))
        return ('<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="%s" xmlns:timg="%s" xmlns:tt="%s">'
                "%s<s:Body>%s</s:Body></s:Envelope>" % (NS["s"], NS["timg"], NS["tt"], header, operation))
    return body


# The 25 keys GetImagingSettings reads on the reference camera: the same library work as its read.
IMAGING_KEYS = "(16,34,49,50,65,66,82,128,130,144,768,770,771,1536,1537,2312,2321,2337,2353,2368,2369,2400,2401,2416,2417)"
ASKS = [
    ("GET /api/values", "GET", "/api/values?ids=(34,2337)", None),
    ("GET /api/values, 25 keys", "GET", "/api/values?ids=" + IMAGING_KEYS, None),
    ("POST /api/set", "POST", "/api/set", "(34,61)"),
    ("ONVIF GetImagingSettings", "POST", IMAGING_PATH,
     soap("<timg:GetImagingSettings>" + SOURCE + "</timg:GetImagingSettings>")),
    ("ONVIF SetImagingSettings", "POST", IMAGING_PATH, soap(SET_BRIGHTNESS)),
]
# The ONVIF operations against GET /api/values, kept alive, in the same run.
COMPARED = (
    "GET /api/values", "GET /api/values, 25 keys", "POST /api/set", "ONVIF GetImagingSettings", "ONVIF SetImagingSettings")
ONVIF_TARGET_RATIO = 1.5
TARGET_MEDIAN_MS = 1.0
TARGET_RATIO = 3.0
START_TIMEOUT_S = 30
START_POLL_S = 0.05


def body_of(body):
    return body() if callable(body) else body


def headers_of(body):
    return {"Content-Type": SOAP_TYPE} if callable(body) else {}


def write_users(root):
    """The bench users in the device's users file, owner-only as the camera keeps it."""
    path = os.path.join(root, USERS_FILE)
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w") as users:
        users.write("".join("%s:%s\n" % (name, ONVIF_PASSWORD) for name in ONVIF_USERS))


def start_server(program, root):
    # The log line of every request goes to a file: a reader thread here would take the
    # interpreter from the timing client at every line.
    log = open(os.path.join(os.path.dirname(root), "serve.log"), "w+")
    process = subprocess.Popen([program, "--root", root, "--console", os.path.join(root, "console.log"),
                                "serve", "--port", "0", "--onvif-user", ONVIF_USER + ":" + ONVIF_PASSWORD],
                               env=dict(os.environ, TARVIX_HOST_HOME=os.path.dirname(root)), stdout=log,
                               stderr=subprocess.STDOUT, text=True)
    deadline = time.monotonic() + START_TIMEOUT_S
    while time.monotonic() < deadline and process.poll() is None:
        log.seek(0)
        found = re.search(r"serve: http://[0-9.]+:(\d+)/", log.read())
        if found:
            return process, int(found.group(1))
        time.sleep(START_POLL_S)
    process.kill()
    raise SystemExit("the server did not start")


def raw_answer(port, method, path, body):
    """The server's answer bytes to one request on a kept-alive connection."""
    connection = http.client.HTTPConnection(LOOPBACK, port)
    connection.request(method, path, body=body_of(body), headers=headers_of(body))
    response = connection.getresponse()
    payload = response.read()
    head = "HTTP/1.1 %d %s\r\n" % (response.status, response.reason)
    head += "".join("%s: %s\r\n" % item for item in response.getheaders())
    connection.close()
    return head.encode() + b"\r\n" + payload


class FloorServer:
    """Answers every request with fixed bytes in one send: reading and writing, nothing else."""

    def __init__(self, answer):
        self.answer = answer
        self.listener = socket.create_server((LOOPBACK, 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        # One client at a time, as the benchmark sends: no thread start in the floor.
        while True:
            connection, _ = self.listener.accept()
            self.serve(connection)

    def serve(self, connection):
        with connection:
            while True:
                try:
                    request = connection.recv(65536)
                except ConnectionResetError:
                    return
                if not request:
                    return
                # The request (head and its small body) comes in one segment on loopback.
                connection.sendall(self.answer)
                if b"Connection: close" in request or b"connection: close" in request:
                    return


def request_bytes(port, method, path, body):
    """One request as http.client writes it: the head and the body in one send."""
    text = body_of(body)
    payload = text.encode() if text is not None else b""
    head = "%s %s HTTP/1.1\r\nHost: %s:%d\r\nAccept-Encoding: identity\r\n" % (method, path, LOOPBACK, port)
    head += "".join("%s: %s\r\n" % item for item in headers_of(body).items())
    if text is not None:
        head += "Content-Length: %d\r\n" % len(payload)
    return head.encode() + b"\r\n" + payload


def read_answer(connection, pending):
    """The status of one answer read whole (head and Content-Length body); the bytes after it."""
    while b"\r\n\r\n" not in pending:
        pending += recv_some(connection)
    head, _, rest = pending.partition(b"\r\n\r\n")
    length = int(re.search(rb"(?im)^content-length: *(\d+)", head).group(1))
    while len(rest) < length:
        rest += recv_some(connection)
    return int(head.split(b" ", 2)[1]), rest[length:]


def recv_some(connection):
    data = connection.recv(65536)
    if not data:
        raise SystemExit("the server closed the connection")
    return data


def timed_rounds(targets, count, kept_alive):
    """Times of count requests to each target (port, method, path, body), taken in turns request by
    request (the order turning each round), so that drift of the machine hits every target alike."""
    # Made first: building a token is the client's work, not the server's.
    requests = [[request_bytes(port, method, path, body) for _ in range(count)]
                for port, method, path, body in targets]
    times = [[] for _ in targets]
    connections = [None] * len(targets)
    for round_index in range(count):
        for turn in range(len(targets)):
            which = (round_index + turn) % len(targets)
            port, method, path, _ = targets[which]
            start = time.perf_counter_ns()
            if connections[which] is None:
                connections[which] = socket.create_connection((LOOPBACK, port))
            connections[which].sendall(requests[which][round_index])
            status, pending = read_answer(connections[which], b"")
            times[which].append((time.perf_counter_ns() - start) / 1e6)
            if status != 200 or pending:
                raise SystemExit("%s %s answered %d" % (method, path, status))
            if not kept_alive:
                connections[which].close()
                connections[which] = None
    for connection in connections:
        if connection is not None:
            connection.close()
    return times


def answer_body(connection, method, path, body=None):
    """The body of the answer to one request on a kept connection; any answer but 200 ends the run."""
    connection.request(method, path, body=body)
    answer = connection.getresponse()
    data = answer.read()
    if answer.status != 200:
        raise SystemExit("%s %s: %d" % (method, path, answer.status))
    return data


def thread_cpu_ns(pid):
    """Each of the process's threads as (name, nanoseconds it has run), from the scheduler's own
    count; a thread that ends meanwhile is left out."""
    threads = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                run_ns = int(stat.read().split()[0])
            with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                threads.append((comm.read().strip(), run_ns))
        except FileNotFoundError:
            continue
    return threads


def server_cpu_ns(pid):
    """The CPU time all the server's threads have run."""
    return sum(run_ns for _, run_ns in thread_cpu_ns(pid))


def cpu_per_request(server, port, ask, count):
    """The server's CPU per request (every thread: the answer, the library's console relay, the
    change ticker), over count requests on one kept-alive connection; tokens made beforehand."""
    _, method, path, body = ask
    requests = [request_bytes(port, method, path, body) for _ in range(count)]
    connection = socket.create_connection((LOOPBACK, port))
    before = server_cpu_ns(server.pid)
    for request in requests:
        connection.sendall(request)
        read_answer(connection, b"")
    used = server_cpu_ns(server.pid) - before
    connection.close()
    return used / count / 1e6


def p99(times):
    return sorted(times)[int(len(times) * 0.99) - 1]


def main():
    program = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device")
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "device")
        shutil.copytree(source, root)
        write_users(root)
        server, port = start_server(program, root)
        try:
            print("| Figure | Connection | Median | p99 | Floor median | Floor p99 | Ratio | Target | Verdict |")
            print("|---|---|---|---|---|---|---|---|---|")
            for name, method, path, body in ASKS:
                floor = FloorServer(raw_answer(port, method, path, body))
                for kept_alive in (True, False):
                    real, bare = timed_rounds([(port, method, path, body), (floor.port, method, path, body)],
                                              count, kept_alive)
                    median, floor_median = statistics.median(real), statistics.median(bare)
                    ratio = median / floor_median
                    ok = median < TARGET_MEDIAN_MS and ratio <= TARGET_RATIO
                    print("| %s | %s | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %.2f | < %.0f ms, <= %.0f x floor | %s |"
                          % (name, "kept alive" if kept_alive else "new each", median, p99(real), floor_median,
                             p99(bare), ratio, TARGET_MEDIAN_MS, TARGET_RATIO, "ok" if ok else "MISS"))
            # The ONVIF operations and the reads they are held against, in turns on kept-alive connections.
            compared = [ask for ask in ASKS if ask[0] in COMPARED]
            rounds = timed_rounds([(port,) + tuple(ask[1:]) for ask in compared], count, True)
            kept_medians = {ask[0]: statistics.median(times) for ask, times in zip(compared, rounds)}
            print()
            print("| ONVIF operation, kept alive | Median | Against | Its median | Ratio | Target | Verdict |")
            print("|---|---|---|---|---|---|---|")
            # GetImagingSettings is held against the read of the settings it reads, and shown beside
            # the two-key read too, whose difference is the library's own work for 23 more keys.
            pairs = [("ONVIF GetImagingSettings", "GET /api/values, 25 keys", True),
                     ("ONVIF SetImagingSettings", "GET /api/values", True),
                     ("ONVIF GetImagingSettings", "GET /api/values", False)]
            # The server's own CPU per request, beside the client's view: blocks in turn, twice.
            cpu = {ask[0]: [] for ask in compared}
            for _ in range(2):
                for ask in compared:
                    cpu[ask[0]].append(cpu_per_request(server, port, ask, count // 2))
            cpu_means = {name: statistics.mean(values) for name, values in cpu.items()}
            for name, against, held in pairs:
                ratio = kept_medians[name] / kept_medians[against]
                target = "<= %.1f x" % ONVIF_TARGET_RATIO if held else "-"
                verdict = ("ok" if ratio <= ONVIF_TARGET_RATIO else "MISS") if held else "reported"
                print("| %s | %.3f ms | %s | %.3f ms | %.2f | %s | %s |" % (
                    name[len("ONVIF "):], kept_medians[name], against, kept_medians[against], ratio, target, verdict))
            print()
            print("| Request, kept alive | Server CPU per request | Ratio to GET /api/values |")
            print("|---|---|---|")
            for name in COMPARED:
                print("| %s | %.3f ms | %.2f |" % (name, cpu_means[name], cpu_means[name] / cpu_means["GET /api/values"]))
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
