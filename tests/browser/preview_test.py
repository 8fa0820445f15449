#!/usr/bin/env python3
"""The camera preview of the settings page in headless Chromium, driven by Selenium, against
`tarvix-host serve` on a private copy of the reference device tree.

It checks that one loaded page asks for one event stream, and that its settings, preview and
switching timeline all follow a scheme switch made outside it through that stream, the status line
naming the change as made outside the page; that with every stream taken the server refuses the
page's, the settings then follow by asking and the preview follows them, and once a stream is free
the page opens it by itself. It checks that the page shows the simulated camera's frame (a 640x360 PNG), that the frame it
shows changes after the Brightness slider moves and then equals what the server renders for the
new state; that a change made outside the page (a set over HTTP) brings exactly one new frame,
told by the event stream, with other pixels, and the status line names it; that events which leave the picture as it was
(saves) bring no preview request at all, nor does a whole keep-alive beat of the event stream
(15 s); that a hidden page fetches nothing until shown again, then once; that the open compare
view follows a save made elsewhere and no hidden image (its closed reference) covers the
picture; that the reference device offers channel 1 only and a two-channel device both, the
second chosen by keyboard; and that at 1280, 1024, 800 and 400 px the page never scrolls
sideways, the channel choice stays inside the preview and axe-core finds nothing. It saves a
screenshot of the page with the preview. Exit status 77 (a skip for ctest) when Selenium,
Chromium or chromedriver is missing.
"""

import base64
import json
import os
import socket
import struct
import sys
import urllib.error
import urllib.request

from browser_support import (HANG_SECONDS, START_SECONDS, TWO_CHANNEL_TYPE, By, Failure, Keys, check,
                             check_no_sideways_scroll, device_copy, ends_inside, main, save_screenshot, served_page)
from settings_page_test import SCHEME_ONE_PAIRS, check_axe, http, prepare_scheme_one, read_axe
from workbench_test import set_view

WINDOW = (1440, 900)
HEIGHT = 800
WIDTHS = (1280, 1024, 800, 400)
BRIGHTNESS = 34
STEPS = 5
# Values set from outside the page, each other than the last.
OUTSIDE_BRIGHTNESS = (71, 29, 64)
# Events that leave the picture as it was, over which no preview request may be made.
BEATS = 3
SAVED_BRIGHTNESS = 83
KEEP_ALIVE = b": keep-alive\n\n"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# How the status line names what the page shows of a change made outside it.
ELSEWHERE = "Changed outside this page: "
# The server's line for each event stream asked of it, opened (200) or refused (503).
EVENTS_LINE = "serve: GET /api/events "
# A path no route answers: its line in the server's output comes after every line logged before it.
LOG_MARK = "api/log-mark"
# Bounds the test's own streams, which fill the server's (a few tens) until it refuses one.
MAX_TEST_STREAMS = 100
OPENED = b"HTTP/1.1 200"
FRAME_SIZE = (640, 360)
# The bytes of the picture the page shows, read back from its image in the browser.
SHOWN_BYTES_SCRIPT = """
const done = arguments[arguments.length - 1];
const image = document.getElementById(arguments[0]);
if (!image.src) { done(null); return; }
fetch(image.src).then((r) => r.arrayBuffer()).then((buffer) => {
  let text = '';
  new Uint8Array(buffer).forEach((b) => { text += String.fromCharCode(b); });
  done(btoa(text));
}, () => done(null));
"""
# The live preview's requests the browser has made, as its resource timing lists them.
PREVIEW_REQUESTS_SCRIPT = """
return performance.getEntriesByType('resource')
  .filter((e) => e.name.includes('/api/preview.png') && !e.name.includes('reference=')).length;
"""
# The page told hidden (or shown again), as a browser tells it when the tab goes to the background.
HIDDEN_SCRIPT = """
Object.defineProperty(document, 'hidden', { configurable: true, get: () => arguments[0] });
Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => arguments[0] ? 'hidden' : 'visible' });
document.dispatchEvent(new Event('visibilitychange'));
"""


def png_size(data):
    check(data[:8] == PNG_SIGNATURE, "the preview is not a PNG")
    return struct.unpack(">II", data[16:24])


def counter(page, name):
    return int(page.driver.find_element(By.ID, "preview").get_attribute(f"data-{name}"))


def frames(page):
    return counter(page, "frames")


def requests(page):
    return page.run(PREVIEW_REQUESTS_SCRIPT)


def shown_bytes(page, image="preview-image"):
    text = page.driver.execute_async_script(SHOWN_BYTES_SCRIPT, image)
    return base64.b64decode(text) if text else None


def server_frame(base, channel="1", query=""):
    with urllib.request.urlopen(f"{base}api/preview.png?channel={channel}{query}", timeout=START_SECONDS) as answer:
        return answer.read()


def after_event(page, action, what):
    """Runs action and waits until the preview has counted an event more."""
    events = counter(page, "events")
    action()
    page.until(what, lambda _: counter(page, "events") > events)


def move_brightness(page):
    """The Brightness slider STEPS to the right, until the page has it applied."""
    page.find("#tabs [data-key='image']").click()
    slider = page.find(f".setting[data-id='{BRIGHTNESS}'] input[type=range]")
    moved = int(slider.get_attribute("value")) + STEPS
    page.run("arguments[0].focus()", slider)
    slider.send_keys(Keys.ARROW_RIGHT * STEPS)
    page.find(f".setting[data-id='{BRIGHTNESS}'][data-value='{moved}']")
    return moved


def check_uncovered(page):
    """Nothing hidden lies over the live picture: the compare view's reference shows only while open."""
    covering = page.run("return Array.from(document.querySelectorAll('.measure-frame img[hidden]'))"
                        ".filter((i) => getComputedStyle(i).display !== 'none').map((i) => i.id)")
    check(not covering, f"hidden images shown over the live picture: {covering}")


def check_own_change(page, base):
    before = shown_bytes(page)
    check(png_size(before) == FRAME_SIZE, f"the preview is {png_size(before)}, not {FRAME_SIZE}")
    print(f"ok: the page shows a {FRAME_SIZE[0]}x{FRAME_SIZE[1]} preview")
    counted = frames(page)
    moved = move_brightness(page)
    page.until("the frame of the page's own change",
               lambda _: frames(page) > counted and shown_bytes(page) == server_frame(base))
    check(shown_bytes(page) != before, f"the preview did not change after brightness moved to {moved}")
    print(f"ok: after brightness moved to {moved} the preview changed to the server's current frame")


def check_outside_change(page, base, value):
    """A set over HTTP, not through the page: one new frame, the server's, with other pixels; a
    save told after it brings none."""
    before = shown_bytes(page)
    counted = frames(page)
    fetched = requests(page)
    http("POST", base + "api/set", f"({BRIGHTNESS},{value})")
    page.until(f"the frame of brightness {value} set from outside",
               lambda _: frames(page) > counted and shown_bytes(page) == server_frame(base))
    check(shown_bytes(page) != before, f"the preview's pixels did not change with brightness {value} set from outside")
    check_status(page, f"{ELSEWHERE}Brightness: {value}")
    after_event(page, lambda: http("POST", base + "api/flush"), "the save's event")
    check(frames(page) == counted + 1, f"one set from outside brought {frames(page) - counted} frames")
    check(requests(page) == fetched + 1, f"one set from outside brought {requests(page) - fetched} preview requests")


class EventStream:
    """An event stream of the test's own, read up to the marks it waits for: its first event, or
    the keep-alive comments of the server's beat, which comes whether anything changes or not."""

    def __init__(self, base):
        host, port = base.split("//", 1)[1].rstrip("/").rsplit(":", 1)
        self.stream = socket.create_connection((host, int(port)), timeout=HANG_SECONDS)
        self.stream.sendall(f"GET /api/events HTTP/1.1\r\nHost: {host}:{port}\r\n\r\n".encode())
        self.seen = b""

    def answer(self):
        """The status line of the server's answer."""
        while b"\r\n" not in self.seen:
            data = self.stream.recv(4096)
            check(data, "the event stream ended before its status line")
            self.seen += data
        return self.seen.split(b"\r\n", 1)[0]

    def next(self, mark=KEEP_ALIVE):
        """Waits for the next mark; False when the stream ended before it."""
        while mark not in self.seen:
            data = self.stream.recv(4096)
            if not data:
                return False
            self.seen += data
        self.seen = self.seen.split(mark, 1)[1]
        return True

    def close(self):
        self.stream.close()


def check_status(page, wanted):
    page.wait(f"return document.getElementById('status').textContent === {json.dumps(wanted)}", f"the status {wanted!r}")


def stream_requests(page, server):
    """The answers to the event streams asked of the server so far ("200", "503"): its output's
    lines up to a request of the test's own."""
    def marks():
        return sum(1 for line in list(server.process.lines) if f"GET /{LOG_MARK} 404" in line)
    before = marks()
    try:
        urllib.request.urlopen(server.base + LOG_MARK, timeout=START_SECONDS).close()
    except urllib.error.HTTPError as error:
        check(error.code == 404, f"GET /{LOG_MARK} answered {error.code}")
    page.until("the server's line of the test's own request", lambda _: marks() > before)
    return [line.split()[-1] for line in list(server.process.lines) if line.startswith(EVENTS_LINE)]


def timeline(page):
    return page.run("return Array.from(document.querySelectorAll('#switch-timeline li'))"
                    ".map((item) => [item.dataset.cause, item.textContent])")


def check_one_stream(page, server):
    """The loaded page asks for one event stream, and through it each part follows one change made
    outside the page: a scheme switch, whose values the settings, the frame and the timeline show."""
    base = server.base
    asked = stream_requests(page, server)
    check(asked == ["200"], f"the loaded page asked for event streams answered {asked}, not one")
    page.wait("return document.body.dataset.follow === 'events'", "the page following the event stream")
    counted, noted = frames(page), len(timeline(page))
    http("POST", base + "api/scheme", "1")
    brightness = SCHEME_ONE_PAIRS[BRIGHTNESS]
    page.wait(f"return document.getElementById('scheme').value === '1' && "
              f"document.querySelector(\".setting[data-id='{BRIGHTNESS}'][data-value='{brightness}']\") !== null",
              f"scheme 1 with brightness {brightness}")
    page.until("the switch in the timeline", lambda _: len(timeline(page)) > noted)
    cause, text = timeline(page)[0]
    check(cause == "hand" and "scheme 0 → 1" in text, f"the timeline tells the switch as {cause}: {text!r}")
    page.until("the frame of scheme 1", lambda _: frames(page) > counted and shown_bytes(page) == server_frame(base))
    status = page.run("return document.getElementById('status').textContent")
    check(status.startswith(ELSEWHERE) and "scheme 1 in force" in status,
          f"after a switch made outside the page the status reads {status!r}")
    asked = stream_requests(page, server)
    check(asked == ["200"], f"after the switch the page had asked for event streams answered {asked}, not one")
    http("POST", base + "api/scheme", "0")
    page.wait("return document.getElementById('scheme').value === '0'", "scheme 0 again")
    page.until("the frame of scheme 0", lambda _: shown_bytes(page) == server_frame(base))
    print("ok: the page holds one event stream, and its settings, preview and timeline all follow a switch made"
          " outside it; the status names it as such")


def fill_streams(base):
    """Event streams of the test's own until the server refuses one; those it opened."""
    streams = []
    for _ in range(MAX_TEST_STREAMS):
        stream = EventStream(base)
        if not stream.answer().startswith(OPENED):
            stream.close()
            return streams
        streams.append(stream)
    for stream in streams:
        stream.close()
    raise Failure(f"the server opened {MAX_TEST_STREAMS} event streams and refused none")


def check_refused(page, server):
    """With every event stream taken the server refuses the page's: the settings follow a change
    made outside the page by asking, the preview follows the settings; once a stream is free the
    page opens it by itself and follows its events again."""
    base = server.base
    streams = fill_streams(base)
    try:
        before = len(stream_requests(page, server))
        loaded(page, base)
        page.wait("return document.body.dataset.follow === 'polling'", "the page polling")
        asked = stream_requests(page, server)[before:]
        check(asked and set(asked) == {"503"}, f"with the streams taken the page's were answered {asked}")
        counted = frames(page)
        value = OUTSIDE_BRIGHTNESS[0]
        http("POST", base + "api/set", f"({BRIGHTNESS},{value})")
        check_status(page, f"{ELSEWHERE}Brightness: {value}")
        page.until(f"the frame of brightness {value} without events",
                   lambda _: frames(page) > counted and shown_bytes(page) == server_frame(base))
        check(counter(page, "events") == 0, "the preview counted events from a refused stream")
    finally:
        for stream in streams:
            stream.close()
    page.wait("return document.body.dataset.follow === 'events'", "the page following events once a stream was free")
    counted = frames(page)
    value = OUTSIDE_BRIGHTNESS[1]
    http("POST", base + "api/set", f"({BRIGHTNESS},{value})")
    page.until(f"the frame of brightness {value} told by the event stream",
               lambda _: counter(page, "events") > 0 and frames(page) > counted and shown_bytes(page) == server_frame(base))
    asked = stream_requests(page, server)[before:]
    check(asked.count("200") == 1, f"once streams were free the page's were answered {asked}")
    print(f"ok: with every stream taken the server refused {len(asked) - 1} of the page's asks, the page polled and"
          " the preview followed it; once a stream was free the page opened one and follows its events")


def check_nothing_fetched(page, base):
    """Events that change no value of the frame bring no preview request, and neither does a
    whole beat of the event stream with nothing changing."""
    counted, fetched = frames(page), requests(page)
    for beat in range(BEATS):
        after_event(page, lambda: http("POST", base + "api/flush"), f"event {beat + 1} of a save")
    check(requests(page) == fetched, f"{requests(page) - fetched} preview requests over {BEATS} events that changed no value")
    beats = EventStream(base)
    try:
        check(beats.next(), "the event stream ended before its keep-alive")
        fetched = requests(page)
        check(beats.next(), "the event stream ended before its keep-alive")
    finally:
        beats.close()
    check(requests(page) == fetched, f"{requests(page) - fetched} preview requests between two keep-alives with nothing changing")
    check(frames(page) == counted, "a new frame while nothing changed")
    print(f"ok: no preview request over {BEATS} events that leave the picture as it was, nor between two keep-alives")


def check_hidden(page, base):
    """A hidden page fetches nothing, whatever changes; shown again it fetches once."""
    counted, fetched = frames(page), requests(page)
    page.run(HIDDEN_SCRIPT, True)
    for value in OUTSIDE_BRIGHTNESS[:2]:
        after_event(page, lambda v=value: http("POST", base + "api/set", f"({BRIGHTNESS},{v})"),
                    f"the event of brightness {value} while hidden")
    check(requests(page) == fetched, f"the hidden page made {requests(page) - fetched} preview requests")
    page.run(HIDDEN_SCRIPT, False)
    page.until("the frame caught up once shown again",
               lambda _: frames(page) > counted and shown_bytes(page) == server_frame(base))
    after_event(page, lambda: http("POST", base + "api/flush"), "a save's event after the catch-up")
    check(requests(page) == fetched + 1, f"shown again, the page made {requests(page) - fetched} preview requests, not 1")
    print("ok: a hidden page fetches nothing; shown again it fetches the current frame once")


def check_compare_follows_save(page, base):
    """Open, the compare view shows the saved values' frame again after a save made outside the
    page, which changes no value and so brings no new live frame."""
    page.run("document.querySelector('#compare summary').focus()")
    page.keys(Keys.ENTER)
    page.find("#compare[data-state='shown']")
    http("POST", base + "api/set", f"({BRIGHTNESS},{SAVED_BRIGHTNESS})")
    page.until("the live frame of the value to save", lambda _: shown_bytes(page) == server_frame(base))
    before = server_frame(base, query="&reference=saved")
    counted = frames(page)
    http("POST", base + "api/flush")
    saved = server_frame(base, query="&reference=saved")
    check(saved != before, "the save did not move the saved reference")
    page.until("the reference of the values just saved", lambda _: shown_bytes(page, "reference-image") == saved)
    check(frames(page) == counted, "a save brought a new live frame")
    page.keys(Keys.ENTER)
    page.find("#compare:not([open])")
    print("ok: the open compare view follows a save made outside the page, with no new live frame")


def offered(page):
    return page.run("return Array.from(document.querySelectorAll('#preview-channel option')).map((o) => o.value)")


def check_widths(page, axe_source):
    for width in WIDTHS:
        set_view(page, width, HEIGHT)
        check_no_sideways_scroll(page, width)
        check(ends_inside(page, "#preview-channel", "#preview"), f"at {width} px the channel choice ends outside the preview")
        check_axe(page, axe_source, f"the {width} px page with the preview")
    print(f"ok: at {', '.join(map(str, WIDTHS))} px no sideways scroll, the channel choice inside the preview, axe clean")


def loaded(page, base):
    page.driver.get(base)
    page.find("body[data-ready='true']")
    page.until("the page and its first preview", lambda _: frames(page) >= 1 and shown_bytes(page))


def run_one_channel(args, chromium, chromedriver, work, axe_source):
    root = device_copy(args, work)
    with served_page(args, chromium, chromedriver, work, root, WINDOW) as (server, page):
        base = server.base
        prepare_scheme_one(base)
        loaded(page, base)
        check_one_stream(page, server)
        check(offered(page) == ["1"], f"the one-channel device offers channels {offered(page)}")
        print("ok: the reference device offers channel 1 only")
        check_uncovered(page)
        check_own_change(page, base)
        for value in OUTSIDE_BRIGHTNESS:
            check_outside_change(page, base, value)
        print(f"ok: {len(OUTSIDE_BRIGHTNESS)} sets from outside the page each brought one new frame, the server's")
        check_nothing_fetched(page, base)
        check_hidden(page, base)
        check_compare_follows_save(page, base)
        save_screenshot(page, args.screenshot)
        check_widths(page, axe_source)


def run_two_channels(args, chromium, chromedriver, work, axe_source):
    work = os.path.join(work, "two")
    os.makedirs(work)
    root = device_copy(args, work, TWO_CHANNEL_TYPE)
    with served_page(args, chromium, chromedriver, work, root, WINDOW) as (server, page):
        base = server.base
        loaded(page, base)
        page.until("both channels offered", lambda _: offered(page) == ["1", "2"])
        counted = frames(page)
        page.run("document.getElementById('preview-channel').focus()")
        page.keys(Keys.ARROW_DOWN)
        page.until("channel 2's frame", lambda _: frames(page) > counted and shown_bytes(page) == server_frame(base, "2"))
        check(shown_bytes(page) != server_frame(base, "1"), "channel 2 shows channel 1's frame")
        print(f"ok: device type {TWO_CHANNEL_TYPE} offers channels 1 and 2; channel 2 chosen by keyboard shows its own frame")
        check_axe(page, axe_source, "the two-channel page")


def run_refused(args, chromium, chromedriver, work):
    work = os.path.join(work, "refused")
    os.makedirs(work)
    root = device_copy(args, work)
    with served_page(args, chromium, chromedriver, work, root, WINDOW) as (server, page):
        check_refused(page, server)


def run(args, chromium, chromedriver, work):
    axe_source = read_axe(args.axe)
    run_one_channel(args, chromium, chromedriver, work, axe_source)
    run_two_channels(args, chromium, chromedriver, work, axe_source)
    run_refused(args, chromium, chromedriver, work)


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-preview-", run, [("--axe", "axe.min.js of the npm package axe-core")]))
