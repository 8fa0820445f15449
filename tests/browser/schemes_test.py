#!/usr/bin/env python3
"""Schemes side by side and tuning files on the settings page, in headless Chromium through
Selenium against `tarvix-host serve` on a private copy of the reference device tree.

It checks that the table of two schemes names each setting by its label and marks one after the page changes it, and follows a
choice of the other scheme made by keyboard; that the tuning file the page's link downloads is
the server's, and uploaded back changes nothing; that an upload with a bad line (one not a
setting, one out of its range) is refused with that line's number and changes nothing, as the
interface reads it back; that a scheme switch by hand shows in the timeline with its cause; and
that axe-core finds nothing at 1280 and 400 px. It saves screenshots
at both widths. Exit status 77 (a skip for ctest) when Chromium, chromedriver or Selenium is not
installed.
"""

import json
import os
import sys

from browser_support import Keys, check, check_no_sideways_scroll, main, save_screenshot
from settings_page_test import check_axe, http, read_axe
from workbench_test import open_tab, set_view, type_value, wide_page

HEIGHT = 800
BRIGHTNESS = 34
# Brightness as the settings page names it, from the reference style document.
BRIGHTNESS_LABEL = "Brightness"
# The two bad lines an upload may hold: one no setting, one out of brightness's range.
NOT_A_LINE = "this is no setting"
OUT_OF_RANGE = 999
RANGE_TEXT = "0..100"
# The page's fetch of its download link, as the browser saves it.
DOWNLOADED_SCRIPT = """
const done = arguments[arguments.length - 1];
fetch(document.getElementById('tuning-download').href, {cache: 'no-store'})
  .then((r) => r.text()).then(done, (e) => done('failed: ' + e));
"""


def compared(base, a, b):
    return json.loads(http("GET", base + f"api/schemes/compare?a={a}&b={b}"))


def every_scheme(base):
    """What the camera holds and has saved: each scheme's values, and the tuning file."""
    count = json.loads(http("GET", base + "api/scheme"))["schemes"]
    held = [compared(base, scheme, "factory")["settings"] for scheme in range(count)]
    return held, http("GET", base + "api/tuning")


def drawn(page):
    return int(page.run("return Number(document.getElementById('schemes').dataset.drawn || 0)"))


def wait_drawn(page, after, what):
    page.wait(f"return Number(document.getElementById('schemes').dataset.drawn || 0) > {after}", what)


def check_marked(page, base):
    """A change on the page shows as a marked row against the factory set."""
    before = compared(base, 0, "factory")
    brightness = next(s for s in before["settings"] if s["id"] == BRIGHTNESS)
    check(not brightness["differs"], f"brightness already differs from the factory set: {brightness}")
    changed = brightness["b"] + 7
    open_tab(page, "image")
    type_value(page, BRIGHTNESS, str(changed))
    page.find(f"#compare-table tr[data-key='{BRIGHTNESS}'][data-differs='true']")
    page.find(f"#schemes[data-differ='{before['differ'] + 1}']")
    cells = page.run(f"return Array.from(document.querySelectorAll(\"#compare-table tr[data-key='{BRIGHTNESS}'] td\"))"
                     ".map((c) => c.textContent)")
    check(cells == [str(changed), str(brightness["b"]), "differs"], f"the brightness row reads {cells}")
    name = page.run(f"return document.querySelector(\"#compare-table tr[data-key='{BRIGHTNESS}'] th\").textContent")
    check(name == BRIGHTNESS_LABEL == brightness["label"], f"the brightness row is named {name!r}, not by its label")
    return changed


def check_keyboard(page, base):
    """The summary opened and the other side chosen by keyboard only; the table follows."""
    page.run("document.getElementById('schemes-view').open = false; document.getElementById('schemes-title').focus()")
    page.keys(Keys.ENTER)
    page.wait("return document.getElementById('schemes-view').open", "the view opened by Enter")
    page.keys(Keys.TAB, Keys.TAB)
    check(page.run("return document.activeElement.id") == "compare-b", "Tab twice from the summary is not the B choice")
    count = drawn(page)
    page.keys(Keys.ARROW_UP)
    wait_drawn(page, count, "the table drawn for the scheme chosen by keyboard")
    chosen = page.run("return document.getElementById('compare-b').value")
    expected = compared(base, 0, chosen)
    page.find(f"#schemes[data-differ='{expected['differ']}']")
    head = page.run("return document.querySelector('#compare-table thead th:nth-child(3)').textContent")
    check(head == expected["b"]["label"], f"the B column is headed {head!r}, not {expected['b']['label']!r}")
    count = drawn(page)
    page.keys(Keys.ARROW_DOWN)
    wait_drawn(page, count, "the table drawn for the factory set again")
    check(page.run("return document.getElementById('compare-b').value") == "factory", "B is not back at factory")


def upload(page, work, name, text):
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    page.run("delete document.getElementById('tuning-result').dataset.state")
    page.find("#tuning-upload").send_keys(path)
    return page.wait("const r = document.getElementById('tuning-result');"
                     " return ['applied', 'refused'].includes(r.dataset.state) && [r.dataset.state, r.textContent]",
                     f"the answer to the upload of {name}")


def check_round_trip(page, base, work):
    """The downloaded file is the server's; uploaded back it changes nothing."""
    http("POST", base + "api/flush")
    before = every_scheme(base)
    downloaded = page.driver.execute_async_script(DOWNLOADED_SCRIPT)
    check(downloaded == before[1], "the page's download is not GET /api/tuning's text")
    state, said = upload(page, work, "downloaded.txt", downloaded)
    check(state == "applied" and "applied and saved" in said, f"the downloaded file uploaded back: {said!r}")
    check(every_scheme(base) == before, "uploading the downloaded tuning file changed the camera")
    return downloaded, before


def bad_copies(downloaded):
    """(name, text, line number, what the message holds) of uploads each with one bad line."""
    lines = downloaded.split("\n")
    brightness = next(i for i, line in enumerate(lines) if line.startswith("brightness ="))
    out_of_range = lines.copy()
    out_of_range[brightness] = f"brightness = {OUT_OF_RANGE}"
    # After a good line of the first scheme, so that the value lines before it are read first.
    not_a_line = lines.copy()
    not_a_line.insert(brightness + 1, NOT_A_LINE)
    return [("out-of-range.txt", "\n".join(out_of_range), brightness + 1, RANGE_TEXT),
            ("not-a-line.txt", "\n".join(not_a_line), brightness + 2, NOT_A_LINE)]


def check_bad_uploads(page, base, work, downloaded, before):
    for name, text, number, cause in bad_copies(downloaded):
        state, said = upload(page, work, name, text)
        check(state == "refused" and f"line {number}:" in said and cause in said,
              f"{name} was not refused naming line {number} and {cause!r}: {said!r}")
        check(every_scheme(base) == before, f"the refused {name} changed the camera")


def check_widths(page, axe_source, args):
    screenshots = {1280: args.screenshot, 400: args.narrow_screenshot}
    for width in (1280, 1024, 800, 400):
        set_view(page, width, HEIGHT)
        check_no_sideways_scroll(page, width)
        check_axe(page, axe_source, f"the schemes view at {width} px")
        if width in screenshots:
            page.run("document.getElementById('schemes').scrollIntoView()")
            save_screenshot(page, screenshots[width])


def run(args, chromium, chromedriver, work):
    axe_source = read_axe(args.axe)
    with wide_page(args, chromium, chromedriver, work) as (server, page, _):
        base = server.base
        page.find("#schemes[data-ready='true']")
        page.run("document.getElementById('schemes-view').open = true")
        changed = check_marked(page, base)
        print(f"ok: brightness {changed} set on the page is marked against the factory set")
        check_keyboard(page, base)
        print("ok: the view opened and the other scheme chosen by keyboard, the table following")
        downloaded, before = check_round_trip(page, base, work)
        print("ok: the downloaded tuning file is the server's and uploads back with no change")
        check_bad_uploads(page, base, work, downloaded, before)
        print("ok: uploads with a bad line are refused with its number and change nothing")
        http("POST", base + "api/scheme", "1")
        entry = page.wait("const e = document.querySelector('#switch-timeline li'); return e && e.textContent",
                          "the switch in the timeline")
        check("scheme 0 → 1" in entry and "by hand" in entry, f"the timeline reads {entry!r}")
        http("POST", base + "api/scheme", "0")
        print("ok: a scheme switch by hand shows in the timeline with its cause")
        check_widths(page, axe_source, args)
        print("ok: no sideways scroll and axe clean at 1280 and 400 px")


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-schemes-", run,
                  [("--axe", "axe.min.js of the npm package axe-core"),
                   ("--narrow-screenshot", "where the PNG of the 400 px page goes")]))
