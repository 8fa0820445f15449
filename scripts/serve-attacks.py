#!/usr/bin/env python3
"""The hostile clients of the settings server's reliability table, each bounded, on loopback.

Starts `tarvix-host serve` on a fresh copy of device/ and prints one line of figures per attack:
DNS rebinding, an endless chunked body, slow sockets, a burst of connections, a POST without a
length and pipelined requests. Usage: serve-attacks.py TARVIX_HOST
"""
import os
import selectors
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
http_bench = __import__("http-bench")

LOOPBACK = "127.0.0.1"
CHUNK = 64 * 1024
CHUNKED_LIMIT = 300 * 1024 * 1024
BURST_GUARD_S = 60
DRIP_INTERVAL_S = 2


def exchange(port, data, timeout=10):
    """The bytes the server sends back until it closes, and the seconds it took."""
    with socket.create_connection((LOOPBACK, port)) as connection:
        connection.settimeout(timeout)
        start = time.monotonic()
        connection.sendall(data)
        received = b""
        try:
            while True:
                part = connection.recv(65536)
                if not part:
                    break
                received += part
        except (socket.timeout, ConnectionResetError):
            pass
        return received, time.monotonic() - start


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def rebinding(port):
    statuses = []
    for path in ("/api/values?ids=(34)", "/api/set", "/api/flush", "/api/factory-reset"):
        method = "GET" if "?" in path else "POST"
        body = b"(34,60)" if path == "/api/set" else b""
        host = "cam.attacker.example:%d" % port
        head = "%s %s HTTP/1.1\r\nHost: %s\r\nOrigin: http://%s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (
            method, path, host, host, len(body))
        answer, _ = exchange(port, head.encode() + body)
        statuses.append("%s %s" % (path.split("?")[0], answer[9:12].decode() or "none"))
    print("1 rebinding: " + ", ".join(statuses))


def chunked(port, pid):
    before = peak_rss_kib(pid)
    with socket.create_connection((LOOPBACK, port)) as connection:
        connection.sendall(b"POST /api/set HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"%x\r\n" % CHUNK + b" " * CHUNK + b"\r\n"
        sent = 0
        start = time.monotonic()
        try:
            while sent < CHUNKED_LIMIT:
                connection.sendall(chunk)
                sent += CHUNK
        except (BrokenPipeError, ConnectionResetError):
            pass
        seconds = time.monotonic() - start
        try:
            answer = connection.recv(4096)
        except ConnectionResetError:
            answer = b""
    print("2 chunked: %d KiB sent before the server stopped reading (%.3f s), answer %s, peak RSS %d -> %d KiB"
          % (sent // 1024, seconds, answer[9:12].decode() or "none", before, peak_rss_kib(pid)))
    with socket.create_connection((LOOPBACK, port)) as connection:
        start = time.monotonic()
        connection.sendall(b"POST /api/flush HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        answer = connection.recv(4096)
        seconds = time.monotonic() - start
    print("2/5 POST without a length: %s in %.1f ms" % (answer[9:12].decode() or "none", seconds * 1000))


def ordinary_latencies(port, count=50):
    return http_bench.timed_rounds([(port, "GET", "/api/values?ids=(34)", None)], count, True)[0]


def slow_sockets(port, count):
    sockets = []
    for _ in range(count):
        s = socket.create_connection((LOOPBACK, port))
        s.sendall(b"G")
        sockets.append(s)
    start = time.monotonic()
    latencies = ordinary_latencies(port)
    # One header byte every two seconds, until the server closes each one.
    open_ones = set(range(count))
    cut_at = []
    while open_ones and time.monotonic() - start < 60:
        time.sleep(DRIP_INTERVAL_S)
        for i in list(open_ones):
            try:
                sockets[i].sendall(b"E")
            except (BrokenPipeError, ConnectionResetError):
                open_ones.discard(i)
                cut_at.append(time.monotonic() - start)
    for s in sockets:
        s.close()
    print("3 %d sockets, a byte every 2 s: ordinary client median %.3f ms, max %.3f ms; all cut after %.0f-%.0f s, %d left"
          % (count, statistics.median(latencies), max(latencies), min(cut_at or [0]), max(cut_at or [0]),
             len(open_ones)))


def burst(port, count):
    selector = selectors.DefaultSelector()
    request = b"GET /api/mode HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
    start = time.monotonic()
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex((LOOPBACK, port))
        selector.register(s, selectors.EVENT_WRITE, [b"", False])
    answered = refused = 0
    while selector.get_map() and time.monotonic() - start < BURST_GUARD_S:
        for key, events in selector.select(timeout=1):
            s, state = key.fileobj, key.data
            try:
                if events & selectors.EVENT_WRITE and not state[1]:
                    s.sendall(request)
                    state[1] = True
                    selector.modify(s, selectors.EVENT_READ, state)
                    continue
                part = s.recv(65536)
            except (BrokenPipeError, ConnectionResetError, ConnectionRefusedError):
                part = None
            if part:
                state[0] += part
                continue
            if state[0].startswith(b"HTTP/1.1 200"):
                answered += 1
            else:
                refused += 1
            selector.unregister(s)
            s.close()
    left = len(selector.get_map())
    print("4 %d connections at once: %d answered, %d refused, %d unanswered, in %.2f s"
          % (count, answered, refused, left, time.monotonic() - start))


def pipelined(port):
    head = b"GET /api/mode HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    answer, _ = exchange(port, head * 2 + head.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"))
    print("5 three pipelined requests: %d answered" % answer.count(b"HTTP/1.1 200"))


def main():
    program = sys.argv[1]
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device")
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "device")
        shutil.copytree(source, root)
        server, port = http_bench.start_server(program, root)
        try:
            rebinding(port)
            chunked(port, server.pid)
            pipelined(port)
            for count in (14, 200):
                slow_sockets(port, count)
            for count in (1000, 2000, 3000):
                burst(port, count)
            print("after: ordinary client median %.3f ms" % statistics.median(ordinary_latencies(port)))
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
