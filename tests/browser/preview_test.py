#!/usr/bin/env python3
"""The camera preview of the settings page in headless Chromium, driven by Selenium, against
`tarvix-host serve` on a private copy of the reference device tree.

It checks that the page shows the simulated camera's frame (a 640x360 PNG), that the frame it
shows changes after the Brightness slider moves and then equals what the server renders for the
new state, and that the preview keeps refreshing on its own; then it saves a screenshot of the
page with the preview. Exit status 77 (a skip for ctest) when Selenium, Chromium or chromedriver
is missing.
"""

import base64
import struct
import sys
import urllib.request

from browser_support import START_SECONDS, By, Keys, check, device_copy, main, save_screenshot, served_page

WINDOW = (1440, 900)
BRIGHTNESS = 34
STEPS = 5
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
FRAME_SIZE = (640, 360)
# The bytes of the picture the page shows, read back from its image in the browser.
SHOWN_BYTES_SCRIPT = """
const done = arguments[arguments.length - 1];
const image = document.getElementById('preview-image');
if (!image.src) { done(null); return; }
fetch(image.src).then((r) => r.arrayBuffer()).then((buffer) => {
  let text = '';
  new Uint8Array(buffer).forEach((b) => { text += String.fromCharCode(b); });
  done(btoa(text));
}, () => done(null));
"""


def png_size(data):
    check(data[:8] == PNG_SIGNATURE, "the preview is not a PNG")
    return struct.unpack(">II", data[16:24])


def frames(page):
    return int(page.driver.find_element(By.ID, "preview").get_attribute("data-frames"))


def shown_bytes(page):
    text = page.driver.execute_async_script(SHOWN_BYTES_SCRIPT)
    return base64.b64decode(text) if text else None


def move_brightness(page):
    """The Brightness slider STEPS to the right, until the page has it applied."""
    page.find("#tabs [data-key='image']").click()
    slider = page.find(f".setting[data-id='{BRIGHTNESS}'] input[type=range]")
    moved = int(slider.get_attribute("value")) + STEPS
    page.run("arguments[0].focus()", slider)
    slider.send_keys(Keys.ARROW_RIGHT * STEPS)
    page.find(f".setting[data-id='{BRIGHTNESS}'][data-value='{moved}']")
    return moved


def run(args, chromium, chromedriver, work):
    root = device_copy(args, work)
    with served_page(args, chromium, chromedriver, work, root, WINDOW) as (server, page):
        base = server.base
        page.driver.get(base)
        page.until("the page and its first preview", lambda _: frames(page) >= 1 and shown_bytes(page))
        before = shown_bytes(page)
        check(png_size(before) == FRAME_SIZE, f"the preview is {png_size(before)}, not {FRAME_SIZE}")
        print(f"ok: the page shows a {FRAME_SIZE[0]}x{FRAME_SIZE[1]} preview")

        moved = move_brightness(page)
        counted = frames(page)
        page.until("a preview fetched after the change", lambda _: frames(page) > counted)
        after = shown_bytes(page)
        check(after != before, f"the preview did not change after brightness moved to {moved}")
        with urllib.request.urlopen(base + "api/preview.png?channel=1", timeout=START_SECONDS) as answer:
            rendered = answer.read()
        check(after == rendered, "the page shows another frame than the server renders for the current state")
        print(f"ok: after brightness moved to {moved} the preview changed to the server's current frame")

        counted = frames(page)
        page.until("the preview's own refreshes", lambda _: frames(page) >= counted + 2)
        print("ok: the preview refreshes by itself while the page is open")

        save_screenshot(page, args.screenshot)


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-preview-", run))
