#!/usr/bin/env python3
"""The settings server's CPU time under an open page, the live preview's latency, and sets
under a preview load.

Starts `tarvix-host serve` on a fresh copy of device/ (as http-bench.py does), then:

idle: the server with no page open, for its own base; then one page with nothing changing, as
  web/ opens it: its one event stream (events.js, shared by
  all its parts) and the one preview fetch of the first event, then nothing; the server's
  CPU time (all its threads, /proc/PID/task/*/schedstat, and /proc/PID/stat's clock ticks beside
  it) over the window, in milliseconds per second.
live: CHANGES brightness sets (POST /api/set on a connection of their own, one at a time) while a
  client behaves like preview.js: it reads its event stream and, when an event tells channel 1's
  frame version moved on, fetches the frame once over a kept-alive connection. The latency of
  each set is from just before its request is sent to the last byte of the first frame fetched
  after it that differs from the one before; median and maximum.
load: N clients fetching the preview as fast as they can (one process each) while one client
  sets brightness back and forth; the sets' median and maximum and the fetches' median.

Usage: page-cpu.py TARVIX_HOST [WINDOW_S] [LOAD_CLIENTS...]
"""
import http.client
import json
import multiprocessing
import os
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
bench = __import__("http-bench")

LOOPBACK = "127.0.0.1"
PAGE_STREAMS = 1  # the page's one EventSource, events.js
WARM_UP_S = 3.0
LOAD_S = 10.0
TARGET_MS_PER_S = 0.5
CHANGES = 50
TARGET_LATENCY_MS = 100.0
# Only guards against a hang: each wait ends as soon as its event or frame is there.
HANG_S = 10.0
BRIGHTNESS = 34
LIVE_VALUES = (40, 70)


def cpu_seconds(pid):
    """The process's CPU time: the scheduler's nanoseconds of every thread, and stat's ticks."""
    run_ns = bench.server_cpu_ns(pid)
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    return run_ns / 1e9, ticks / os.sysconf("SC_CLK_TCK")


def events_socket(port):
    stream = socket.create_connection((LOOPBACK, port))
    stream.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    return stream


def open_events(port, stop):
    stream = events_socket(port)
    stream.settimeout(0.5)
    while not stop.is_set():
        try:
            if not stream.recv(4096):
                break
        except socket.timeout:
            pass
    stream.close()


def frame_versions(stream, pending):
    """The frame versions of the change events read next from the stream (blocking for the first
    bytes), with the bytes of an event not yet whole kept in pending[0]; None once it has ended."""
    data = stream.recv(65536)
    if not data:
        return None
    pending[0] += data
    versions = []
    while b"\n\n" in pending[0]:
        event, pending[0] = pending[0].split(b"\n\n", 1)
        for line in event.split(b"\n"):
            if line.startswith(b"data: "):
                versions.append(json.loads(line[len(b"data: "):])["frames"]["1"])
    return versions


def fetch_preview(connection):
    return len(bench.answer_body(connection, "GET", "/api/preview.png?channel=1"))


def idle_cpu(pid, window):
    """The server's CPU over the window, after the warm-up: (scheduler, ticks) in ms per second."""
    time.sleep(WARM_UP_S)
    begin = (time.monotonic(), cpu_seconds(pid))
    time.sleep(window)
    end = (time.monotonic(), cpu_seconds(pid))
    elapsed = end[0] - begin[0]
    return elapsed, (end[1][0] - begin[1][0]) * 1000 / elapsed, (end[1][1] - begin[1][1]) * 1000 / elapsed


def no_page(pid, window):
    elapsed, sched, ticks = idle_cpu(pid, window)
    print("| no page open, nothing changing | %.0f s | %.3f ms/s | %.2f ms/s | | |" % (elapsed, sched, ticks))


def idle_page(pid, port, window):
    stop = threading.Event()
    streams = [threading.Thread(target=open_events, args=(port, stop), daemon=True) for _ in range(PAGE_STREAMS)]
    for stream in streams:
        stream.start()
    # The preview's first event brings its one fetch; nothing changes after it.
    size = fetch_preview(http.client.HTTPConnection(LOOPBACK, port))
    elapsed, sched, ticks = idle_cpu(pid, window)
    stop.set()
    for stream in streams:
        stream.join()
    print("| one open page, nothing changing | %.0f s, %d event streams, no preview fetch (one of %d B before) | %.3f ms/s | %.2f ms/s | <= %.1f ms/s | %s |"
          % (elapsed, PAGE_STREAMS, size, sched, ticks, TARGET_MS_PER_S, "ok" if sched <= TARGET_MS_PER_S else "MISS"))


class LivePreview:
    """A client that follows the event stream as preview.js does: a frame fetched once for each
    new version of channel 1's frame, one fetch at a time. Every frame fetched, with the time its
    last byte came, goes to frames."""

    def __init__(self, port):
        self.stream = events_socket(port)
        self.stream.settimeout(HANG_S)
        self.connection = http.client.HTTPConnection(LOOPBACK, port)
        self.shown = None
        self.frames = []
        self.changed = threading.Condition()
        self.stop = False
        self.thread = threading.Thread(target=self.follow, daemon=True)
        self.thread.start()

    def follow(self):
        pending = [b""]
        while not self.stop:
            try:
                versions = frame_versions(self.stream, pending)
            except socket.timeout:
                continue
            if versions is None:
                return
            if not versions or versions[-1] == self.shown:
                continue
            self.shown = versions[-1]
            self.connection.request("GET", "/api/preview.png?channel=1")
            answer = self.connection.getresponse()
            body = answer.read()
            came = time.perf_counter()
            with self.changed:
                self.frames.append((came, body))
                self.changed.notify_all()

    def frame_after(self, count, unlike):
        """The first frame fetched after the first count that differs from unlike: (time, bytes)."""
        with self.changed:
            found = self.changed.wait_for(
                lambda: any(body != unlike for _, body in self.frames[count:]), timeout=HANG_S)
            if not found:
                raise SystemExit("no new frame within %.0f s of a set" % HANG_S)
            return next(frame for frame in self.frames[count:] if frame[1] != unlike)

    def close(self):
        self.stop = True
        self.stream.shutdown(socket.SHUT_RDWR)
        self.thread.join()
        self.stream.close()


def live_latency(port):
    page = LivePreview(port)
    shown = page.frame_after(0, None)[1]
    setter = http.client.HTTPConnection(LOOPBACK, port)
    latencies = []
    for change in range(CHANGES):
        with page.changed:
            count = len(page.frames)
        begun = time.perf_counter()
        setter.request("POST", "/api/set", body="(%d,%d)" % (BRIGHTNESS, LIVE_VALUES[change % len(LIVE_VALUES)]))
        if setter.getresponse().read().strip() != b"ok":
            raise SystemExit("the set was refused")
        came, shown = page.frame_after(count, shown)
        latencies.append((came - begun) * 1000)
    page.close()
    worst = max(latencies)
    print("| set to the new frame at the page | %d sets, each waited for | median %.1f ms, max %.1f ms | <= %.0f ms | %s |"
          % (CHANGES, statistics.median(latencies), worst, TARGET_LATENCY_MS, "ok" if worst <= TARGET_LATENCY_MS else "MISS"))


def hammer(port, until, counts):
    connection = http.client.HTTPConnection(LOOPBACK, port)
    times = []
    while time.monotonic() < until:
        begun = time.perf_counter()
        fetch_preview(connection)
        times.append(time.perf_counter() - begun)
    counts.put(times)


def preview_load(port, clients):
    until = time.monotonic() + LOAD_S
    results = multiprocessing.Queue()
    fetchers = [multiprocessing.Process(target=hammer, args=(port, until, results)) for _ in range(clients)]
    for fetcher in fetchers:
        fetcher.start()
    connection = http.client.HTTPConnection(LOOPBACK, port)
    sets = []
    value = 0
    while time.monotonic() < until:
        value = 1 - value
        begun = time.perf_counter()
        connection.request("POST", "/api/set", body="(34,%d)" % (60 + value))
        connection.getresponse().read()
        sets.append(time.perf_counter() - begun)
    fetched = []
    for _ in fetchers:
        fetched += results.get()
    for fetcher in fetchers:
        fetcher.join()
    print("| %d clients fetching the preview | %d sets, %d fetches | set median %.1f ms, max %.1f ms | GET median %.1f ms |"
          % (clients, len(sets), len(fetched), statistics.median(sets) * 1000, max(sets) * 1000,
             statistics.median(fetched) * 1000))


def main():
    program = sys.argv[1]
    window = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    loads = [int(n) for n in sys.argv[3:]] or [8, 32]
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device")
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "device")
        shutil.copytree(source, root)
        server, port = bench.start_server(program, root)
        try:
            print("| Figure | Run | Server CPU (scheduler) | Server CPU (stat ticks) | Target | Verdict |")
            print("|---|---|---|---|---|---|")
            no_page(server.pid, window)
            idle_page(server.pid, port, window)
            print()
            print("| Figure | Run | Latency | Target | Verdict |")
            print("|---|---|---|---|---|")
            live_latency(port)
            print()
            print("| Load | Requests | Sets | Preview |")
            print("|---|---|---|---|")
            for clients in loads:
                preview_load(port, clients)
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
