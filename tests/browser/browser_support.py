"""What the browser tests share: tarvix-host serve on a private copy of the device tree, headless
Chromium driven by Selenium, and the test's frame (arguments, the skip when Chromium, chromedriver
or Selenium is missing, a temporary directory, FAIL lines).
"""

import argparse
import contextlib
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

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = TimeoutException = Service = By = Keys = WebDriverWait = None

# The exit status ctest takes for a skip.
SKIP = 77
START_SECONDS = 30
# Only guards against a hang: every wait ends as soon as the page shows what it waits for.
HANG_SECONDS = 60
CHROMIUM_FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--hide-scrollbars",
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Process:
    """A child process whose standard output is read line by line on a thread, kept for the log."""

    def __init__(self, args):
        self.args = args
        self.child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = []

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


class Server:
    """tarvix-host serve on the device tree at root; started again on the same port after a stop."""

    def __init__(self, program, root, work):
        self.command = [program, "--root", root, "--console", os.path.join(work, "console.log"), "serve"]
        self.process = None
        self.base = None
        self.start("0")

    def start(self, port):
        self.process = Process(self.command + ["--port", port])
        line = self.process.wait_for_line("serve: http://")
        check(line is not None, f"tarvix-host serve did not start:\n{self.process.log()}")
        self.base = line.split()[1]

    def port(self):
        return self.base.rstrip("/").rsplit(":", 1)[1]

    def stop(self):
        status = self.process.stop()
        check(status == 0, f"tarvix-host serve ended with status {status} on SIGTERM:\n{self.process.log()}")


class Page:
    """The page in Chromium: waits on conditions in the page, script calls, keys and screenshots."""

    def __init__(self, chromium, chromedriver, work, window):
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in CHROMIUM_FLAGS + [f"--window-size={window[0]},{window[1]}",
                                      f"--user-data-dir={os.path.join(work, 'profile')}"]:
            options.add_argument(flag)
        # The sandbox cannot start as root; anyone else keeps it.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        # The browser keeps its caches and settings in the test's directory, not in the real home.
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work, XDG_CACHE_HOME=work)
        service = Service(executable_path=chromedriver, log_path=os.path.join(work, "chromedriver.log"), env=env)
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_script_timeout(HANG_SECONDS)

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

    def until(self, what, condition):
        """Waits until condition(driver) returns a true value; that value."""
        try:
            return WebDriverWait(self.driver, HANG_SECONDS).until(condition)
        except TimeoutException:
            raise Failure(f"the page never showed {what}") from None

    def wait(self, script, what, *args):
        """Waits until script (a function body in the page) returns a true value; that value."""
        return self.until(what, lambda _: self.run(script, *args))

    def find(self, css):
        self.wait(f"return document.querySelector({json.dumps(css)}) !== null", css)
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def keys(self, *keys):
        """Key presses to the element that has the focus, as a user types them."""
        webdriver.ActionChains(self.driver).send_keys(*keys).perform()

    def quit(self):
        self.driver.quit()


MACHINE_INFO = "mnt/mtd/code/factory_setting/machineinfo.ini"
# A device type with a second, thermal channel.
TWO_CHANNEL_TYPE = 14


def check_no_sideways_scroll(page, width):
    """The page at this width is no wider than its view."""
    wide = page.run("return [document.documentElement.scrollWidth, innerWidth]")
    check(wide[0] <= wide[1], f"at {width} px the page is {wide[0]} px wide: it scrolls sideways")


def ends_inside(page, inner, outer):
    """Whether the element of selector inner stays between the left and right of outer's."""
    return page.run("const i = document.querySelector(arguments[0]).getBoundingClientRect();"
                    " const o = document.querySelector(arguments[1]).getBoundingClientRect();"
                    " return i.left >= o.left - 0.5 && i.right <= o.right + 0.5", inner, outer)


def device_copy(args, work, device_type=None):
    """A private copy of the reference device tree, in work, of another device type if given; its root."""
    root = os.path.join(work, "device")
    shutil.copytree(args.device_tree, root)
    if device_type is not None:
        path = os.path.join(root, MACHINE_INFO)
        with open(path, encoding="utf-8") as info:
            lines = [f"DeviceType={device_type}" if line.startswith("DeviceType=") else line
                     for line in info.read().splitlines()]
        with open(path, "w", encoding="utf-8") as info:
            info.write("\n".join(lines) + "\n")
    return root


@contextlib.contextmanager
def served_page(args, chromium, chromedriver, work, root, window):
    """tarvix-host serve on the device tree at root and a browser window of the given size; on
    leaving, the browser closed and the server stopped, which must end cleanly."""
    server = Server(args.program, root, work)
    page = None
    try:
        page = Page(chromium, chromedriver, work, window)
        yield server, page
    except Failure:
        print(f"server output:\n{server.process.log()}", file=sys.stderr)
        raise
    finally:
        if page:
            page.quit()
        status = server.process.stop()
    check(status == 0, f"tarvix-host serve ended with status {status} on SIGTERM:\n{server.process.log()}")
    print("ok: tarvix-host serve stopped cleanly on SIGTERM")


def save_screenshot(page, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    page.driver.save_screenshot(path)
    print(f"ok: screenshot {path}")


def main(doc, prefix, run, arguments=()):
    """The test's frame: --program, --device-tree and --screenshot, then each (name, help) of
    arguments; exit status 77 without Chromium, chromedriver or Selenium; run(args, chromium,
    chromedriver, work) in a temporary directory, a Failure it raises reported as FAIL."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--program", required=True, help="the tarvix-host program")
    parser.add_argument("--device-tree", required=True, help="the reference device tree to copy")
    parser.add_argument("--screenshot", required=True, help="where the PNG of the page goes")
    for name, help_text in arguments:
        parser.add_argument(name, required=True, help=help_text)
    args = parser.parse_args()
    chromium = shutil.which("chromium")
    chromedriver = shutil.which("chromedriver")
    if not chromium or not chromedriver or webdriver is None:
        print("SKIP: chromium, chromedriver and python3-selenium are not all installed (scripts/install-deps.sh web)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix=prefix) as work:
        try:
            run(args, chromium, chromedriver, work)
        except Failure as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    return 0
