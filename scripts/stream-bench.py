#!/usr/bin/env python3
"""The live stream's cost per frame beside its floor, the server's CPU with one stream open, and
the latency from a set to the first decoded frame that shows it.

Starts `tarvix-host serve` on a fresh copy of device/ with an ONVIF user and `--rtsp-port 0`
(as http-bench.py does), and opens the stream with one ffmpeg (RTP over the RTSP connection)
that decodes every frame to 8-bit gray on a pipe, read here frame by frame.

changed: brightness stepped up and down at twice the frame rate, so every frame differs from
  the one before: each is rendered, encoded and sent.
unchanged (the floor): nothing set, so each frame is the cached one: the same encoder on an
  unchanged frame.
The two windows alternate, ROUNDS times each; the cost per frame is the CPU time of the
stream's threads (/proc/PID/task/*/schedstat, every thread but the page server's, which
answers the sets) over the frames decoded in the window. The whole server's CPU per second in
the unchanged windows is the cost of one open stream.
latency: from a set of brightness (sent between two frames) to the first decoded frame whose
  mean luma moved, in frames, LATENCY_SETS times.

Usage: stream-bench.py TARVIX_HOST [WINDOW_S] [ROUNDS]
"""
import http.client
import importlib.util
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"
WIDTH, HEIGHT = 640, 360
FRAME_BYTES = WIDTH * HEIGHT
BRIGHTNESS_KEY = 34
LOW, HIGH = 30, 70  # the stepped range while every frame changes
LATENCY_LEVELS = (20, 80)  # far apart, so a frame's luma tells them apart at once
LUMA_MOVED = 4.0
WARM_UP_S = 3.0
SETTLE_S = 1.0
LATENCY_SETS = 10
LATENCY_MAX_FRAMES = 100
TARGET_RATIO = 1.5
FFMPEG_TIMEOUT_S = 10
# Threads of the server that are not the stream's: libmicrohttpd's, the page server answering the sets.
PAGE_THREAD = re.compile(r"^MHD-")


def http_bench():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "http-bench.py")
    spec = importlib.util.spec_from_file_location("http_bench", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def start_server(bench, program, root):
    log_path = os.path.join(os.path.dirname(root), "serve.log")
    log = open(log_path, "w+")
    process = subprocess.Popen([program, "--root", root, "--console", os.path.join(root, "console.log"), "serve",
                                "--port", "0", "--rtsp-port", "0", "--discovery-port", "0",
                                "--onvif-user", bench.ONVIF_USER + ":" + bench.ONVIF_PASSWORD],
                               env=dict(os.environ, TARVIX_HOST_HOME=os.path.dirname(root)), stdout=log,
                               stderr=subprocess.STDOUT, text=True)
    deadline = time.monotonic() + bench.START_TIMEOUT_S
    while time.monotonic() < deadline and process.poll() is None:
        log.seek(0)
        text = log.read()
        page = re.search(r"serve: http://[0-9.]+:(\d+)/", text)
        stream = re.search(r"serve: (rtsp://[0-9.]+:\d+/\S+)", text)
        if page and stream:
            return process, int(page.group(1)), stream.group(1)
        time.sleep(bench.START_POLL_S)
    process.kill()
    raise SystemExit("the server did not start with a stream:\n" + open(log_path).read())


def thread_cpu(pid):
    """CPU seconds of the stream's threads and of the whole process."""
    stream_ns = 0
    whole_ns = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                run_ns = int(stat.read().split()[0])
            with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                name = comm.read().strip()
        except FileNotFoundError:
            continue  # a thread that ended meanwhile
        whole_ns += run_ns
        if not PAGE_THREAD.match(name):
            stream_ns += run_ns
    return stream_ns / 1e9, whole_ns / 1e9


class Player:
    """One ffmpeg on the stream; a thread reads its gray frames and keeps each one's mean luma."""

    def __init__(self, url):
        self.process = subprocess.Popen(["ffmpeg", "-v", "fatal", "-nostdin", "-rtsp_transport", "tcp",
                                         "-fflags", "nobuffer", "-flags", "low_delay", "-i", url, "-fps_mode", "passthrough",
                                         "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"],
                                        stdout=subprocess.PIPE)
        self.lumas = []
        self.changed = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        while True:
            frame = self.process.stdout.read(FRAME_BYTES)
            if len(frame) < FRAME_BYTES:
                break
            luma = sum(frame[::97]) / len(frame[::97])  # a sample of the pixels is enough to tell a change
            with self.changed:
                self.lumas.append(luma)
                self.changed.notify_all()
        with self.changed:
            self.lumas.append(None)
            self.changed.notify_all()

    def count(self):
        with self.changed:
            return len(self.lumas)

    def wait_frames(self, n):
        with self.changed:
            if not self.changed.wait_for(lambda: len(self.lumas) >= n, FFMPEG_TIMEOUT_S) or None in self.lumas:
                raise SystemExit("the stream stopped")
            return self.lumas[n - 1]

    def close(self):
        self.process.terminate()
        self.process.wait()


def set_brightness(connection, value):
    connection.request("POST", "/api/set", body="(%d,%d)" % (BRIGHTNESS_KEY, value))
    answer = connection.getresponse()
    answer.read()
    if answer.status != 200:
        raise SystemExit("set: %d" % answer.status)


def window(pid, player, seconds, step_period=None, connection=None):
    """(stream CPU s, whole CPU s, frames, wall s) over one window; with a period, brightness steps."""
    begin = (time.monotonic(), thread_cpu(pid), player.count())
    value, step = LOW, 1
    next_step = begin[0]
    while time.monotonic() - begin[0] < seconds:
        if step_period is None:
            time.sleep(0.05)
            continue
        set_brightness(connection, value)
        if not LOW <= value + step <= HIGH:
            step = -step
        value += step
        next_step += step_period
        time.sleep(max(0.0, next_step - time.monotonic()))
    end = (time.monotonic(), thread_cpu(pid), player.count())
    return (end[1][0] - begin[1][0], end[1][1] - begin[1][1], end[2] - begin[2], end[0] - begin[0])


def frame_rate(player):
    start = player.count()
    begun = time.monotonic()
    player.wait_frames(start + 50)
    return 50 / (time.monotonic() - begun)


def latency(player, connection):
    frames = []
    for i in range(LATENCY_SETS):
        level = LATENCY_LEVELS[i % 2]
        set_brightness(connection, LATENCY_LEVELS[1 - i % 2])
        time.sleep(SETTLE_S)
        seen = player.count()
        before = player.wait_frames(seen + 1)
        seen += 1
        set_brightness(connection, level)
        for n in range(1, LATENCY_MAX_FRAMES + 1):
            if abs(player.wait_frames(seen + n) - before) >= LUMA_MOVED:
                frames.append(n)
                break
        else:
            raise SystemExit("no change within %d frames" % LATENCY_MAX_FRAMES)
    return frames


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    bench = http_bench()
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device")
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "device")
        shutil.copytree(source, root)
        server, port, url = start_server(bench, program, root)
        player = None
        try:
            connection = http.client.HTTPConnection(LOOPBACK, port)
            user_url = url.replace("rtsp://", "rtsp://%s:%s@" % (bench.ONVIF_USER, bench.ONVIF_PASSWORD))
            player = Player(user_url)
            player.wait_frames(1)
            time.sleep(WARM_UP_S)
            rate = frame_rate(player)
            sums = {"changed": [0.0, 0.0, 0, 0.0], "unchanged": [0.0, 0.0, 0, 0.0]}
            for i in range(rounds):
                for name in (("changed", "unchanged") if i % 2 == 0 else ("unchanged", "changed")):
                    period = 0.5 / rate if name == "changed" else None
                    figures = window(server.pid, player, seconds, period, connection)
                    sums[name] = [a + b for a, b in zip(sums[name], figures)]
                    time.sleep(SETTLE_S)
            frames = latency(player, connection)
            changed = sums["changed"][0] / sums["changed"][2] * 1000
            floor = sums["unchanged"][0] / sums["unchanged"][2] * 1000
            ratio = changed / floor
            print("frame rate decoded: %.1f fps; load average %s; cores %d"
                  % (rate, " ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count()))
            print("| Figure | Frames | Stream CPU per frame | Floor per frame | Ratio | Target | Verdict |")
            print("|---|---|---|---|---|---|---|")
            print("| every frame changed, beside the same encoder on an unchanged frame | %d / %d | %.3f ms | %.3f ms | %.2f | <= %.1f x floor | %s |"
                  % (sums["changed"][2], sums["unchanged"][2], changed, floor, ratio, TARGET_RATIO,
                     "ok" if ratio <= TARGET_RATIO else "MISS"))
            print("| server CPU, one stream open, nothing changing | %.0f s | %.1f ms/s (stream threads %.1f ms/s) | | | reported | |"
                  % (sums["unchanged"][3], sums["unchanged"][1] * 1000 / sums["unchanged"][3],
                     sums["unchanged"][0] * 1000 / sums["unchanged"][3]))
            print("| server CPU, one stream open, every frame changed | %.0f s | %.1f ms/s (stream threads %.1f ms/s) | | | reported | |"
                  % (sums["changed"][3], sums["changed"][1] * 1000 / sums["changed"][3],
                     sums["changed"][0] * 1000 / sums["changed"][3]))
            print("| latency, set to changed decoded frame | %d sets | median %s frames, max %d | | | reported | |"
                  % (len(frames), statistics.median(frames), max(frames)))
        finally:
            if player is not None:
                player.close()
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
