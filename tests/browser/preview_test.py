#!/usr/bin/env python3
"""The camera preview of the settings page in headless Chromium, driven by Selenium, against
`tarvix-host serve` on a private copy of the reference device tree.

It checks that the page shows the simulated camera's frame (a 640x360 PNG), that the frame it
shows changes after the Brightness slider moves and then equals what the server renders for the
new state, and that the preview keeps refreshing on its own; then it saves a screenshot of the
page with the preview. Exit status 77 (a skip for ctest) when Selenium, Chromium or chromedriver
is missing.
"""

import argparse
import base64
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
START_SECONDS = 30
# Guards against a hang only: every wait ends as soon as its condition holds.
WAIT_SECONDS = 30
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

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def start_server(program, root, work):
    """tarvix-host serve on a free loopback port; the process and its base URL."""
    server = subprocess.Popen([program, "--root", root, "--console", os.path.join(work, "console.log"),
                               "serve", "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + START_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([server.stdout], [], [], deadline - time.monotonic())
        line = server.stdout.readline().decode(errors="replace") if ready else ""
        if not line:
            break
        if line.startswith("serve: http://"):
            return server, line.split()[1]
    server.kill()
    raise Failure("tarvix-host serve did not start")


def stop_server(server):
    if server.poll() is None:
        server.send_signal(signal.SIGTERM)
    try:
        return server.wait(timeout=START_SECONDS)
    except subprocess.TimeoutExpired:
        server.kill()
        return server.wait()


def png_size(data):
    check(data[:8] == PNG_SIGNATURE, "the preview is not a PNG")
    return struct.unpack(">II", data[16:24])


def browser(chromium, chromedriver, work):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--window-size={WINDOW[0]},{WINDOW[1]}",
                 f"--user-data-dir={os.path.join(work, 'profile')}"]:
        options.add_argument(flag)
    # The sandbox cannot start as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work, XDG_CACHE_HOME=work)
    service = Service(executable_path=chromedriver, env=env)
    return webdriver.Chrome(service=service, options=options)


def frames(driver):
    return int(driver.find_element(By.ID, "preview").get_attribute("data-frames"))


def shown_bytes(driver):
    text = driver.execute_async_script(SHOWN_BYTES_SCRIPT)
    return base64.b64decode(text) if text else None


def wait_for(driver, what, condition):
    try:
        return WebDriverWait(driver, WAIT_SECONDS).until(lambda d: condition(d))
    except TimeoutException:
        raise Failure(f"waited {WAIT_SECONDS} s in vain for {what}") from None


def move_brightness(driver):
    """The Brightness slider STEPS to the right, until the page has it applied."""
    driver.find_element(By.CSS_SELECTOR, "#tabs [data-key='image']").click()
    slider = driver.find_element(By.CSS_SELECTOR, f".setting[data-id='{BRIGHTNESS}'] input[type=range]")
    moved = int(slider.get_attribute("value")) + STEPS
    driver.execute_script("arguments[0].focus()", slider)
    slider.send_keys(Keys.ARROW_RIGHT * STEPS)
    applied = f".setting[data-id='{BRIGHTNESS}'][data-value='{moved}']"
    wait_for(driver, f"brightness {moved} applied", lambda d: d.find_elements(By.CSS_SELECTOR, applied))
    return moved


def run(args, chromium, chromedriver, work):
    root = os.path.join(work, "device")
    shutil.copytree(args.device_tree, root)
    server, base = start_server(args.program, root, work)
    driver = None
    try:
        driver = browser(chromium, chromedriver, work)
        driver.get(base)
        wait_for(driver, "the page and its first preview", lambda d: frames(d) >= 1 and shown_bytes(d))
        before = shown_bytes(driver)
        check(png_size(before) == FRAME_SIZE, f"the preview is {png_size(before)}, not {FRAME_SIZE}")
        print(f"ok: the page shows a {FRAME_SIZE[0]}x{FRAME_SIZE[1]} preview")

        moved = move_brightness(driver)
        counted = frames(driver)
        wait_for(driver, "a preview fetched after the change", lambda d: frames(d) > counted)
        after = shown_bytes(driver)
        check(after != before, f"the preview did not change after brightness moved to {moved}")
        with urllib.request.urlopen(base + "api/preview.png?channel=1", timeout=START_SECONDS) as answer:
            rendered = answer.read()
        check(after == rendered, "the page shows another frame than the server renders for the current state")
        print(f"ok: after brightness moved to {moved} the preview changed to the server's current frame")

        counted = frames(driver)
        wait_for(driver, "the preview's own refreshes", lambda d: frames(d) >= counted + 2)
        print("ok: the preview refreshes by itself while the page is open")

        os.makedirs(os.path.dirname(args.screenshot), exist_ok=True)
        driver.save_screenshot(args.screenshot)
        print(f"ok: screenshot {args.screenshot}")
    finally:
        if driver:
            driver.quit()
        status = stop_server(server)
    check(status == 0, f"tarvix-host serve ended with status {status} on SIGTERM")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the tarvix-host program")
    parser.add_argument("--device-tree", required=True, help="the reference device tree to copy")
    parser.add_argument("--screenshot", required=True, help="where the PNG of the page goes")
    args = parser.parse_args()
    chromium = shutil.which("chromium")
    chromedriver = shutil.which("chromedriver")
    if webdriver is None or not chromium or not chromedriver:
        print("SKIP: Selenium, chromium or chromedriver is not installed (scripts/install-deps.sh web)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="tarvix-preview-") as work:
        try:
            run(args, chromium, chromedriver, work)
        except Failure as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
