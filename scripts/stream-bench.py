#!/usr/bin/env python3
"""The live stream's cost per frame, each case beside its floor in the same run, the server's CPU
with one stream open, and the latency from a set to the first decoded frame that shows it.

Starts `tarvix-host serve` on a fresh copy of device/ with an ONVIF user and `--rtsp-port 0`
(as http-bench.py does), and opens the stream with one ffmpeg (RTP over the RTSP connection)
that decodes every frame to 8-bit gray on a pipe, read here frame by frame.

steady: nothing set, as a recorder mostly sees the stream: each frame is the cached one.
  Floor: the same encoder (x264enc with the stream's properties, in gst-launch-1.0) fed that
  same unchanged frame (the server's own, fetched as PNG and converted to I420 beforehand;
  imagefreeze hands the encoder the one buffer again and again), paced at the simulated frame
  rate (GET /api/sim/fps), which paces the stream.
changed: brightness stepped up and down at twice the frame rate, so every frame differs from
  the one before: each is rendered, converted, encoded and sent. Floor: the same encoder fed the
  same kind of sequence (brightness two steps apart from frame to frame), rendered by the server
  and converted to I420 beforehand, read in a loop from one file.
Each case's floor runs over the same window as the case, so both meet the machine in the same
state (its load, its cores' clocks); the windows alternate, ROUNDS times each. The stream's cost
per frame is what the open stream adds to the server's CPU: the CPU time of its threads
(/proc/PID/task/*/schedstat, every thread but the page server's, which answers the sets) less
what those threads spend with no stream open (a window before the player connects), over the
frames decoded in the window; a floor's is the gst-launch process's CPU time over the frames its
rate gives the window. The whole server's CPU per second in the steady windows is the cost of
one open stream.
latency: from a set of brightness (sent between two frames) to the first decoded frame whose
  mean luma moved, in frames, LATENCY_SETS times.

The server and the floors run on one CPU (CPUS: a list, or "all" for none chosen); the player
and this script run wherever the scheduler puts them, as a recorder runs elsewhere.

Usage: stream-bench.py TARVIX_HOST [WINDOW_S] [ROUNDS] [CPUS]
"""
import http.client
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
bench = __import__("http-bench")

LOOPBACK = "127.0.0.1"
WIDTH, HEIGHT = 640, 360
FRAME_BYTES = WIDTH * HEIGHT
BRIGHTNESS_KEY = 34
LOW, HIGH = 30, 70  # the stepped range while every frame changes
STILL = 50  # brightness of the steady windows, set back after each changed one
FLOOR_STEP = 2  # brightness steps from one frame to the next in the changed floor, as sets at twice the rate give
I420_BYTES = WIDTH * HEIGHT * 3 // 2
FLOOR_WARM_UP_S = 1.0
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


def measured_cpus(argument):
    """The CPUs the server and the floors run on: the ones given ("all": wherever the scheduler
    puts them), else the last this script may use. One core for both, because the cores of a
    shared machine are not equally fast (identical pipelines started together differ by a
    quarter, each keeping its pace), and a floor on a faster core than the stream's is no floor."""
    if argument == "all":
        return set()
    if argument:
        return {int(cpu) for cpu in argument.split(",")}
    return {max(os.sched_getaffinity(0))}


def pinned(cpus):
    """Popen's arguments that start a process on the given CPUs only (all of the machine's if none)."""
    return {"preexec_fn": lambda: os.sched_setaffinity(0, cpus)} if cpus else {}


def start_server(bench, program, root, cpus):
    log_path = os.path.join(os.path.dirname(root), "serve.log")
    log = open(log_path, "w+")
    process = subprocess.Popen([program, "--root", root, "--console", os.path.join(root, "console.log"), "serve",
                                "--port", "0", "--rtsp-port", "0", "--discovery-port", "0",
                                "--onvif-user", bench.ONVIF_USER + ":" + bench.ONVIF_PASSWORD],
                               env=dict(os.environ, TARVIX_HOST_HOME=os.path.dirname(root)), stdout=log,
                               stderr=subprocess.STDOUT, text=True, **pinned(cpus))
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
    threads = bench.thread_cpu_ns(pid)
    stream_ns = sum(run_ns for name, run_ns in threads if not PAGE_THREAD.match(name))
    return stream_ns / 1e9, sum(run_ns for _, run_ns in threads) / 1e9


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
    bench.answer_body(connection, "POST", "/api/set", "(%d,%d)" % (BRIGHTNESS_KEY, value))


def window(pid, player, seconds, floor_pid, step_period=None, connection=None):
    """The stream's (CPU s, whole CPU s, frames, wall s) over one window (with a period, brightness
    steps), the floor process's CPU s over the same window, and the window's wall s."""
    begin = (time.monotonic(), thread_cpu(pid), player.count(), thread_cpu(floor_pid)[1])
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
    end = (time.monotonic(), thread_cpu(pid), player.count(), thread_cpu(floor_pid)[1])
    wall = end[0] - begin[0]
    stream = (end[1][0] - begin[1][0], end[1][1] - begin[1][1], end[2] - begin[2], wall)
    return stream, end[3] - begin[3], wall


def idle_rate(pid, seconds):
    """CPU seconds per second the stream's threads spend with no stream open."""
    begin = (time.monotonic(), thread_cpu(pid)[0])
    time.sleep(seconds)
    return (thread_cpu(pid)[0] - begin[1]) / (time.monotonic() - begin[0])


def fetch_png(connection, path):
    with open(path, "wb") as png:
        png.write(bench.answer_body(connection, "GET", "/api/preview.png?channel=1"))


def to_i420(pattern, count, path):
    """The PNG files of pattern, in order, as I420 frames in one file, converted as videoconvert does."""
    subprocess.run(["gst-launch-1.0", "-q", "multifilesrc", "location=" + pattern, "index=0",
                    "stop-index=%d" % (count - 1), "caps=image/png", "!", "pngdec", "!", "videoconvert", "!",
                    "video/x-raw,format=I420", "!", "filesink", "location=" + path], check=True)
    if os.path.getsize(path) != count * I420_BYTES:
        raise SystemExit("%s: %d bytes, not %d frames" % (path, os.path.getsize(path), count))


def changed_sequence():
    """Brightness of each frame of the changed floor: up and down, FLOOR_STEP apart."""
    up = list(range(LOW, HIGH + 1, FLOOR_STEP))
    return up + up[-2:0:-1]


def prerender(connection, directory):
    """The steady frame and the changed floor's frames, rendered by the server, as I420 files."""
    set_brightness(connection, STILL)
    fetch_png(connection, os.path.join(directory, "still.png"))
    sequence = changed_sequence()
    for n, value in enumerate(sequence):
        set_brightness(connection, value)
        fetch_png(connection, os.path.join(directory, "changed%03d.png" % n))
    set_brightness(connection, STILL)
    still = os.path.join(directory, "still.i420")
    changed = os.path.join(directory, "changed.i420")
    to_i420(os.path.join(directory, "still.png"), 1, still)
    to_i420(os.path.join(directory, "changed%03d.png"), len(sequence), changed)
    return still, changed


def floor_pipeline(source, rate, held=False):
    """gst-launch-1.0's arguments: source's I420 frames through the stream's encoder, paced at rate;
    held: the first frame only, handed to the encoder again and again."""
    raw = ["rawvideoparse", "width=%d" % WIDTH, "height=%d" % HEIGHT, "format=i420", "framerate=%d/1" % rate]
    hold = ["imagefreeze", "!"] if held else []
    # The encoder's properties as serve/rtsp/RtspStream.cpp's launch line sets them.
    encoder = ["x264enc", "tune=zerolatency", "speed-preset=ultrafast", "threads=1", "aud=false", "bitrate=4096",
               "key-int-max=%d" % rate]
    return ["gst-launch-1.0", "-q"] + source + ["!"] + raw + ["!"] + hold + encoder + ["!", "fakesink", "sync=true"]


class Floor:
    """A floor's pipeline, running from a second before its window to the window's end."""

    def __init__(self, arguments, cpus):
        self.arguments = arguments
        self.cpus = cpus

    def __enter__(self):
        self.process = subprocess.Popen(self.arguments, **pinned(self.cpus))
        time.sleep(FLOOR_WARM_UP_S)
        if self.process.poll() is not None:
            raise SystemExit("the floor's pipeline ended: %s" % " ".join(self.arguments))
        return self.process.pid

    def __exit__(self, *failure):
        self.process.terminate()
        self.process.wait()


def simulated_rate(connection):
    """The simulated frame rate, which paces the stream and the floors."""
    return int(json.loads(bench.answer_body(connection, "GET", "/api/sim/fps"))["fps"])


def decoded_rate(sums):
    return sums["steady"][2] / sums["steady"][3]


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


CASES = ("steady", "changed")


def measure(name, server, player, connection, rate, seconds, prerendered, idle, cpus):
    """{case: (stream CPU s beyond idle, whole CPU s, frames, wall s), case floor: (CPU s, CPU s,
    frames, wall s)} over one window of the case, its floor running alongside."""
    still, changed = prerendered
    arguments = floor_pipeline(["filesrc", "location=" + still], rate, held=True) if name == "steady" \
        else floor_pipeline(["multifilesrc", "location=" + changed, "loop=true"], rate)
    with Floor(arguments, cpus) as floor_pid:
        if name == "steady":
            stream, floor_cpu, wall = window(server.pid, player, seconds, floor_pid)
        else:
            stream, floor_cpu, wall = window(server.pid, player, seconds, floor_pid, 0.5 / rate, connection)
            set_brightness(connection, STILL)
    stream = (stream[0] - idle * stream[3],) + stream[1:]
    return {name: stream, name + " floor": (floor_cpu, floor_cpu, wall * rate, wall)}


def per_frame_ms(figures):
    return figures[0] / figures[2] * 1000


def ratio_row(label, sums, case, floor):
    ratio = per_frame_ms(sums[case]) / per_frame_ms(sums[floor])
    target = "<= %.1f x floor" % TARGET_RATIO if case == "steady" else "reported"
    verdict = ("ok" if ratio <= TARGET_RATIO else "MISS") if case == "steady" else ""
    return "| %s | %d / %.0f | %.3f ms | %.3f ms | %.2f | %s | %s |" % (
        label, sums[case][2], sums[floor][2], per_frame_ms(sums[case]), per_frame_ms(sums[floor]), ratio, target, verdict)


def cpu_row(label, figures):
    return "| %s | %.0f s | %.1f ms/s (the stream's threads beyond idle %.1f ms/s) | | | reported | |" % (
        label, figures[3], figures[1] * 1000 / figures[3], figures[0] * 1000 / figures[3])


def report(rate, sums, frames, idle, cpus):
    print("frame rate: %d fps simulated, %.1f fps decoded in the steady windows; load average %s; cores %d, "
          "server and floors on %s; the stream's threads with no stream open %.2f ms/s" % (
              rate, decoded_rate(sums), " ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count(),
              ",".join(map(str, sorted(cpus))) or "any", idle * 1000))
    print("| Figure | Frames (stream / floor) | Stream CPU per frame | Floor per frame | Ratio | Target | Verdict |")
    print("|---|---|---|---|---|---|---|")
    print(ratio_row("steady: nothing changing (the cached frame), beside the same encoder on the same unchanged frame",
                    sums, "steady", "steady floor"))
    print(ratio_row("every frame changed (render + convert + encode + send), beside the same encoder on the same "
                    "kind of changed frames rendered beforehand", sums, "changed", "changed floor"))
    print(cpu_row("server CPU, one stream open, nothing changing", sums["steady"]))
    print(cpu_row("server CPU, one stream open, every frame changed", sums["changed"]))
    print("| latency, set to changed decoded frame | %d sets | median %s frames, max %d | | | reported | |"
          % (len(frames), statistics.median(frames), max(frames)))


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    cpus = measured_cpus(sys.argv[4] if len(sys.argv) > 4 else None)
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device")
    with tempfile.TemporaryDirectory() as temp:
        root = os.path.join(temp, "device")
        shutil.copytree(source, root)
        server, port, url = start_server(bench, program, root, cpus)
        player = None
        try:
            connection = http.client.HTTPConnection(LOOPBACK, port)
            prerendered = prerender(connection, temp)
            idle = idle_rate(server.pid, seconds)
            user_url = url.replace("rtsp://", "rtsp://%s:%s@" % (bench.ONVIF_USER, bench.ONVIF_PASSWORD))
            player = Player(user_url)
            player.wait_frames(1)
            time.sleep(WARM_UP_S)
            rate = simulated_rate(connection)
            sums = {name: [0.0, 0.0, 0, 0.0] for case in CASES for name in (case, case + " floor")}
            for i in range(rounds):
                for case in (CASES if i % 2 == 0 else tuple(reversed(CASES))):
                    for name, figures in measure(case, server, player, connection, rate, seconds, prerendered,
                                                 idle, cpus).items():
                        sums[name] = [a + b for a, b in zip(sums[name], figures)]
                    time.sleep(SETTLE_S)
            report(rate, sums, latency(player, connection), idle, cpus)
        finally:
            if player is not None:
                player.close()
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
