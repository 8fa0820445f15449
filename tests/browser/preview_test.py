#!/usr/bin/env python3
"""The camera preview of the settings page in headless Chromium, driven by Selenium, against
`tarvix-host serve` on a private copy of the reference device tree.

It checks that the page shows the simulated camera's frame (a 640x360 PNG), that the frame it
shows changes after the Brightness slider moves and then equals what the server renders for the
new state; that a change made outside the page (a set over HTTP) brings exactly one new frame,
told by the event stream, with other pixels; that events which leave the picture as it was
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
import os
import socket
import struct
import sys
import urllib.request

from browser_support import (HANG_SECONDS, START_SECONDS, TWO_CHANNEL_TYPE, By, Keys, check, device_copy, main,
                             save_screenshot, served_page)
from settings_page_test import check_axe, http, read_axe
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
# The page's width against the view's, and whether the channel choice ends inside the preview.
LAYOUT_SCRIPT = """
const box = document.getElementById('preview').getBoundingClientRect();
const choice = document.getElementById('preview-channel').getBoundingClientRect();
return {scrollWidth: document.documentElement.scrollWidth, innerWidth: innerWidth,
        inside: choice.left >= box.left - 0.5 && choice.right <= box.right + 0.5};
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
    after_event(page, lambda: http("POST", base + "api/flush"), "the save's event")
    check(frames(page) == counted + 1, f"one set from outside brought {frames(page) - counted} frames")
    check(requests(page) == fetched + 1, f"one set from outside brought {requests(page) - fetched} preview requests")


class KeepAlives:
    """An event stream of the test's own, read up to its keep-alive comments: the server's beat,
    which comes whether anything changes or not."""

    def __init__(self, base):
        host, port = base.split("//", 1)[1].rstrip("/").rsplit(":", 1)
        self.stream = socket.create_connection((host, int(port)), timeout=HANG_SECONDS)
        self.stream.sendall(f"GET /api/events HTTP/1.1\r\nHost: {host}:{port}\r\n\r\n".encode())
        self.seen = b""

    def next(self):
        """Waits for the next keep-alive comment."""
        while KEEP_ALIVE not in self.seen:
            data = self.stream.recv(4096)
            check(data, "the event stream ended before its keep-alive")
            self.seen += data
        self.seen = self.seen.split(KEEP_ALIVE, 1)[1]

    def close(self):
        self.stream.close()


def check_nothing_fetched(page, base):
    """Events that change no value of the frame bring no preview request, and neither does a
    whole beat of the event stream with nothing changing."""
    counted, fetched = frames(page), requests(page)
    for beat in range(BEATS):
        after_event(page, lambda: http("POST", base + "api/flush"), f"event {beat + 1} of a save")
    check(requests(page) == fetched, f"{requests(page) - fetched} preview requests over {BEATS} events that changed no value")
    beats = KeepAlives(base)
    try:
        beats.next()
        fetched = requests(page)
        beats.next()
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
        layout = page.run(LAYOUT_SCRIPT)
        check(layout["scrollWidth"] <= layout["innerWidth"],
              f"at {width} px the page is {layout['scrollWidth']} px wide: it scrolls sideways")
        check(layout["inside"], f"at {width} px the channel choice ends outside the preview")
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
        loaded(page, base)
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


def run(args, chromium, chromedriver, work):
    axe_source = read_axe(args.axe)
    run_one_channel(args, chromium, chromedriver, work, axe_source)
    run_two_channels(args, chromium, chromedriver, work, axe_source)


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-preview-", run, [("--axe", "axe.min.js of the npm package axe-core")]))
