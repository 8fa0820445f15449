#!/usr/bin/env python3
"""The settings page in a real browser: headless Chromium, driven through chromedriver's WebDriver
interface, against `tarvix-host serve` on a private copy of the reference device tree.

It checks that the page draws the tabs and settings of the UI document with the controls their
attributes ask for, that moving a slider reaches the simulated image processor, and that switching
the scheme shows that scheme's values; then it saves a screenshot. Exit status 77 (a skip for
ctest) when Chromium or chromedriver is not installed.
"""

import argparse
import base64
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ElementTree

SKIP = 77
START_SECONDS = 30
# How long the browser looks for an element before a find fails.
FIND_MILLIS = 15000
WINDOW = (1280, 900)
BRIGHTNESS = 34
SATURATION = 2337
SET = 0  # the layer's set option
# The values scheme 1 gets before the page opens, so that switching to it shows a difference.
SCHEME_ONE_PAIRS = {BRIGHTNESS: 20, SATURATION: 70}
ARROW_RIGHT = "\ue014"
STEPS = 3
CHROMIUM_FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", f"--window-size={WINDOW[0]},{WINDOW[1]}",
]
# The page's drawing, read in the browser: per tab its key, label and settings with their controls.
DRAWN_PAGE_SCRIPT = """
const controlOf = (row) => {
  const range = row.querySelector('input[type=range]');
  if (range) return {kind: 'slider', min: range.min, max: range.max, step: range.step, value: range.value};
  const select = row.querySelector('select');
  if (select) return {kind: 'combo', items: Array.from(select.options).filter((o) => !o.disabled).map((o) => o.value),
                      value: select.value};
  const check = row.querySelector('input[type=checkbox]');
  if (check) return {kind: 'switch', value: check.checked ? '1' : '0'};
  return {kind: row.dataset.type === 'note' ? 'note' : 'other'};
};
return Array.from(document.querySelectorAll('#tabs [role=tab]')).map((tab) => ({
  key: tab.dataset.key,
  label: tab.textContent,
  settings: Array.from(document.querySelectorAll(`section[data-key="${tab.dataset.key}"] .setting`)).map((row) => ({
    id: row.dataset.id, value: row.dataset.value, control: controlOf(row)})),
}));
"""


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def http(method, url, body=None):
    data = None if body is None else body.encode()
    request = urllib.request.Request(url, data=data, method=method)
    try:
        with urllib.request.urlopen(request, timeout=START_SECONDS) as response:
            return response.read().decode()
    except urllib.error.HTTPError as error:
        raise Failure(f"{method} {url}: HTTP {error.code} {error.read().decode().strip()}") from None


def pairs_of(text):
    """'(34,50)(2337,40)' -> {34: 50, 2337: 40}"""
    pairs = {}
    for item in text.strip("()").split(")("):
        if item:
            key, value = item.split(",")
            pairs[int(key)] = int(value)
    return pairs


class Process:
    """A child process whose standard output is read line by line on a thread, kept for the log."""

    def __init__(self, args, env=None):
        self.args = args
        self.child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        self.lines = []
        self.first = None

    def wait_for_line(self, words):
        """The first line that holds words, read until the process has started; None without one."""
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.child.stdout], [], [], deadline - time.monotonic())
            if not ready:
                break
            line = self.child.stdout.readline().decode(errors="replace")
            if not line:
                break
            self.lines.append(line)
            if words in line:
                self.first = line
                threading.Thread(target=self._drain, daemon=True).start()
                return line
        return None

    def _drain(self):
        for line in self.child.stdout:
            self.lines.append(line.decode(errors="replace"))

    def stop(self):
        """Ends the process with SIGTERM; its exit status."""
        if self.child.poll() is None:
            self.child.send_signal(signal.SIGTERM)
        try:
            return self.child.wait(timeout=START_SECONDS)
        except subprocess.TimeoutExpired:
            self.child.kill()
            return self.child.wait()

    def log(self):
        return "".join(self.lines[-40:])


class WebDriver:
    """The few WebDriver commands the test needs, over chromedriver's HTTP interface."""

    ELEMENT = "element-6066-11e4-a52e-4f735466cecf"  # the W3C element reference key

    def __init__(self, port, chromium, profile):
        self.base = f"http://127.0.0.1:{port}"
        args = CHROMIUM_FLAGS + [f"--user-data-dir={profile}"]
        # The sandbox cannot start as root; anyone else keeps it.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        capabilities = {"browserName": "chrome", "goog:chromeOptions": {"binary": chromium, "args": args}}
        answer = self._send("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
        self.session = f"/session/{answer['sessionId']}"
        self.command("POST", "/timeouts", {"implicit": FIND_MILLIS, "script": FIND_MILLIS})

    def _send(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=START_SECONDS * 2) as response:
                return json.loads(response.read().decode())["value"]
        except urllib.error.HTTPError as error:
            detail = json.loads(error.read().decode()).get("value", {})
            raise Failure(f"WebDriver {method} {path}: {detail.get('error')}: {detail.get('message')}") from None

    def command(self, method, path, body=None):
        return self._send(method, self.session + path, body)

    def open(self, url):
        self.command("POST", "/url", {"url": url})

    def find(self, css):
        """The element, waited for up to the implicit wait; a Failure naming the selector otherwise."""
        try:
            return self.command("POST", "/element", {"using": "css selector", "value": css})[self.ELEMENT]
        except Failure as failure:
            raise Failure(f"the page shows no {css} ({failure})") from None

    def click(self, element):
        self.command("POST", f"/element/{element}/click", {})

    def run(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def keys(self, text):
        """Key presses to the element that has the focus, as a user types them."""
        actions = []
        for key in text:
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        self.command("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def screenshot(self, path):
        with open(path, "wb") as png:
            png.write(base64.b64decode(self.command("GET", "/screenshot")))

    def quit(self):
        self._send("DELETE", self.session)


def expected_tabs(style_text):
    """The tabs of the UI document as the page must draw them."""
    tabs = []
    for tab in ElementTree.fromstring(style_text):
        settings = [element for element in tab.iter() if "id" in element.attrib]
        tabs.append({"key": tab.get("key"), "label": tab.get("label"), "settings": settings})
    return tabs


def check_control(tab, setting, drawn):
    where = f"tab {tab['key']}, setting {setting.get('id')} ({setting.get('label')})"
    kind = setting.get("type")
    control = drawn["control"]
    check(control["kind"] == (kind if kind in ("slider", "combo", "switch", "note") else "other"),
          f"{where}: drawn as {control['kind']}, the document asks for {kind}")
    if kind == "slider":
        for name in ("min", "max", "step"):
            check(control[name] == setting.get(name),
                  f"{where}: slider {name} {control[name]}, the document says {setting.get(name)}")
    if kind == "combo":
        items = [item.get("index") for item in setting if "index" in item.attrib]
        check(control["items"] == items, f"{where}: choices {control['items']}, the document offers {items}")


def check_drawn_page(driver, base):
    tabs = expected_tabs(http("GET", base + "api/style"))
    check([tab["label"] for tab in tabs][:3] == ["Scheme", "Image", "Exposure"],
          f"the reference document's first tabs, found {[tab['label'] for tab in tabs]}")
    ids = [s.get("id") for tab in tabs for s in tab["settings"] if s.get("type") != "note"]
    values = pairs_of(http("POST", base + "api/values", "(" + ",".join(ids) + ")"))
    drawn = driver.run(DRAWN_PAGE_SCRIPT)
    check([(t["key"], t["label"]) for t in drawn] == [(t["key"], t["label"]) for t in tabs],
          f"tabs drawn {[(t['key'], t['label']) for t in drawn]}, the document has "
          f"{[(t['key'], t['label']) for t in tabs]}")
    for tab, drawn_tab in zip(tabs, drawn):
        wanted = [s.get("id") for s in tab["settings"]]
        got = [s["id"] for s in drawn_tab["settings"]]
        check(got == wanted, f"tab {tab['key']}: settings drawn {got}, the document has {wanted}")
        for setting, drawn_setting in zip(tab["settings"], drawn_tab["settings"]):
            check_control(tab, setting, drawn_setting)
            if setting.get("type") != "note":
                key = int(setting.get("id"))
                check(drawn_setting["value"] == str(values[key]),
                      f"setting {key} shows {drawn_setting['value']}, the controller holds {values[key]}")
    return sum(len(tab["settings"]) for tab in tabs), len(tabs)


def prepare_scheme_one(base):
    http("POST", base + "api/scheme", "1")
    http("POST", base + "api/set", "".join(f"({k},{v})" for k, v in SCHEME_ONE_PAIRS.items()))
    http("POST", base + "api/flush")
    http("POST", base + "api/scheme", "0")


def move_brightness(driver, base):
    """Three steps to the right on the Brightness slider; the value the layer must have been sent."""
    driver.click(driver.find("#tabs [data-key='image']"))
    slider = driver.find(f".setting[data-id='{BRIGHTNESS}'] input[type=range]")
    before = int(driver.run("return arguments[0].value", {WebDriver.ELEMENT: slider}))
    since = json.loads(http("GET", base + "api/sim/calls"))["next"]
    driver.run("arguments[0].focus()", {WebDriver.ELEMENT: slider})
    driver.keys(ARROW_RIGHT * STEPS)
    moved = before + STEPS
    # The row takes the value only once the controller has answered the change.
    driver.find(f".setting[data-id='{BRIGHTNESS}'][data-value='{moved}']")
    calls = json.loads(http("GET", base + f"api/sim/calls?since={since}"))["calls"]
    sets = [c["value"] for c in calls if c["cmd"] == BRIGHTNESS and c["opt"] == SET and c["result"] == 0]
    check(moved in sets, f"the layer got brightness sets {sets} after the slider moved to {moved}")
    value = pairs_of(http("GET", base + f"api/values?ids=({BRIGHTNESS})"))[BRIGHTNESS]
    check(value == moved, f"the controller holds brightness {value}, the slider shows {moved}")
    return moved


def switch_to_scheme_one(driver, base):
    loads = driver.run("return document.body.dataset.loads")
    driver.click(driver.find("#scheme option[value='1']"))
    driver.find(f"body[data-ready='true']:not([data-loads='{loads}'])")
    scheme = json.loads(http("GET", base + "api/scheme"))["scheme"]
    check(scheme == 1, f"the controller runs scheme {scheme} after the page chose scheme 1")
    for key, value in SCHEME_ONE_PAIRS.items():
        row = driver.find(f".setting[data-id='{key}']")
        shown = driver.run("return [arguments[0].dataset.value, arguments[0].querySelector('input').value]",
                           {WebDriver.ELEMENT: row})
        check(shown == [str(value), str(value)], f"setting {key} shows {shown} in scheme 1, which holds {value}")


def run(args, chromium, chromedriver, work):
    root = os.path.join(work, "device")
    shutil.copytree(args.device_tree, root)
    server = Process([args.program, "--root", root, "--console", os.path.join(work, "console.log"),
                      "serve", "--port", "0"])
    driver_process = None
    driver = None
    try:
        line = server.wait_for_line("serve: http://")
        check(line is not None, f"tarvix-host serve did not start:\n{server.log()}")
        base = line.split()[1]
        prepare_scheme_one(base)
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work, XDG_CACHE_HOME=work)
        driver_process = Process([chromedriver, "--port=0"], env=env)
        started = driver_process.wait_for_line("started successfully on port")
        check(started is not None, f"chromedriver did not start:\n{driver_process.log()}")
        driver = WebDriver(int(started.rstrip().rstrip(".").split()[-1]), chromium, os.path.join(work, "profile"))
        driver.open(base)
        driver.find("body[data-ready='true']")
        settings, tabs = check_drawn_page(driver, base)
        print(f"ok: the page draws the document's {tabs} tabs and {settings} settings with their controls")
        moved = move_brightness(driver, base)
        print(f"ok: the Brightness slider moved to {moved}, and the image processor got it")
        switch_to_scheme_one(driver, base)
        print("ok: after choosing scheme 1 the page shows scheme 1's values")
        os.makedirs(os.path.dirname(args.screenshot), exist_ok=True)
        driver.screenshot(args.screenshot)
        print(f"ok: screenshot {args.screenshot}")
    except Failure:
        print(f"server output:\n{server.log()}", file=sys.stderr)
        raise
    finally:
        if driver:
            driver.quit()
        if driver_process:
            driver_process.stop()
        status = server.stop()
    check(status == 0, f"tarvix-host serve ended with status {status} on SIGTERM:\n{server.log()}")
    print("ok: tarvix-host serve stopped cleanly on SIGTERM")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the tarvix-host program")
    parser.add_argument("--device-tree", required=True, help="the reference device tree to copy")
    parser.add_argument("--screenshot", required=True, help="where the PNG of the page goes")
    args = parser.parse_args()
    chromium = shutil.which("chromium")
    chromedriver = shutil.which("chromedriver")
    if not chromium or not chromedriver:
        print("SKIP: chromium and chromedriver are not installed (scripts/install-deps.sh web)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="tarvix-browser-") as work:
        try:
            run(args, chromium, chromedriver, work)
        except Failure as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
