#!/usr/bin/env python3
"""The settings server's CPU time under an open page, and sets under a preview load.

Starts `tarvix-host serve` on a fresh copy of device/ (as http-bench.py does), then:

idle: one page with nothing changing: its event stream open and the preview fetched once a
  second over a kept-alive connection, as the page does; the server's CPU time (all its threads,
  /proc/PID/task/*/schedstat, and /proc/PID/stat's clock ticks beside it) over the window, in
  milliseconds per second.
load: N clients fetching the preview as fast as they can (one process each) while one client
  sets brightness back and forth; the sets' median and maximum and the fetches' median.

Usage: page-cpu.py TARVIX_HOST [WINDOW_S] [LOAD_CLIENTS...]
"""
import http.client
import importlib.util
import multiprocessing
import os
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"
PAGE_REFRESH_S = 1.0  # web/preview.js REFRESH_MS
WARM_UP_S = 3.0
LOAD_S = 10.0
TARGET_MS_PER_S = 1.0


def http_bench():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "http-bench.py")
    spec = importlib.util.spec_from_file_location("http_bench", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def cpu_seconds(pid):
    """The process's CPU time: the scheduler's nanoseconds of every thread, and stat's ticks."""
    run_ns = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
            run_ns += int(stat.read().split()[0])
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    return run_ns / 1e9, ticks / os.sysconf("SC_CLK_TCK")


def open_events(port, stop):
    stream = socket.create_connection((LOOPBACK, port))
    stream.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    stream.settimeout(0.5)
    while not stop.is_set():
        try:
            if not stream.recv(4096):
                break
        except socket.timeout:
            pass
    stream.close()


def fetch_preview(connection):
    connection.request("GET", "/api/preview.png?channel=1")
    answer = connection.getresponse()
    body = answer.read()
    if answer.status != 200:
        raise SystemExit("preview: %d" % answer.status)
    return len(body)


def idle_page(pid, port, window):
    stop = threading.Event()
    events = threading.Thread(target=open_events, args=(port, stop), daemon=True)
    events.start()
    connection = http.client.HTTPConnection(LOOPBACK, port)
    started = time.monotonic()
    size = 0
    fetches = 0
    begin = None
    next_fetch = started
    while True:
        now = time.monotonic()
        if begin is None and now - started >= WARM_UP_S:
            begin = (now, cpu_seconds(pid))
        if begin is not None and now - begin[0] >= window:
            break
        if now >= next_fetch:
            size = fetch_preview(connection)
            fetches += begin is not None
            next_fetch += PAGE_REFRESH_S
        time.sleep(min(0.05, max(0.0, next_fetch - time.monotonic())))
    end = (time.monotonic(), cpu_seconds(pid))
    stop.set()
    events.join()
    elapsed = end[0] - begin[0]
    sched = (end[1][0] - begin[1][0]) * 1000 / elapsed
    ticks = (end[1][1] - begin[1][1]) * 1000 / elapsed
    print("| one open page, nothing changing | %.0f s, %d preview fetches of %d B | %.3f ms/s | %.2f ms/s | <= %.0f ms/s | %s |"
          % (elapsed, fetches, size, sched, ticks, TARGET_MS_PER_S, "ok" if sched <= TARGET_MS_PER_S else "MISS"))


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
    bench = http_bench()
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device")
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "device")
        shutil.copytree(source, root)
        server, port = bench.start_server(program, root)
        try:
            print("| Figure | Run | Server CPU (scheduler) | Server CPU (stat ticks) | Target | Verdict |")
            print("|---|---|---|---|---|---|")
            idle_page(server.pid, port, window)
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
