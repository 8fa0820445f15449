#!/usr/bin/env python3
"""Measure beside the preview, in headless Chromium through Selenium against `tarvix-host serve` on
a private copy of the reference device tree.

It checks that the frame's histogram moves with brightness (its luma mean rises after brightness
90); that a rectangle dragged on the picture shows its mean, minimum and maximum per channel and
that these follow brightness too; that the region is moved and resized by the arrow keys alone,
reached by Tab; and that axe-core finds nothing at 1280 and 400 px. It saves screenshots at both
widths. Exit status 77 (a skip for ctest) when Chromium, chromedriver or Selenium is not installed.
"""

import json
import sys

from browser_support import Keys, check, device_copy, main, save_screenshot, served_page, webdriver
from settings_page_test import check_axe, read_axe, row_shows, value_of
from workbench_test import open_tab, set_view, type_value

HEIGHT = 800
BRIGHTNESS = 34
BRIGHT = 90
# The drag on the picture, in CSS pixels from its centre and then by.
DRAG_FROM = (-60, -40)
DRAG_BY = (90, 60)
# A key moves or resizes the region by this many frame pixels.
KEY_STEP = 8
CHANNELS = 4

MEASURED_SCRIPT = "return Number(document.getElementById('measure').dataset.measured) > 0"
LUMA_SCRIPT = "return Number(document.getElementById('measure').dataset.lumaMean)"
REGION_SCRIPT = """
const t = document.getElementById('region-stats');
return {region: JSON.parse(t.dataset.region), stats: JSON.parse(t.dataset.stats),
        shown: Array.from(t.querySelectorAll('tbody tr')).map((r) => Array.from(r.cells).map((c) => c.textContent))};
"""


def region_of(page):
    return page.run(REGION_SCRIPT)


def drag(page):
    """A rectangle dragged on the picture; the region the page then measures."""
    image = page.find("#preview-image")
    scale = page.run("const i = arguments[0]; return i.naturalWidth / i.getBoundingClientRect().width", image)
    webdriver.ActionChains(page.driver).move_to_element_with_offset(image, *DRAG_FROM).click_and_hold() \
        .move_by_offset(*DRAG_BY).release().perform()
    wanted = [round(d * scale) for d in DRAG_BY]
    return page.wait("const r = JSON.parse(document.getElementById('region-stats').dataset.region);"
                     f" return Math.abs(r.w - {wanted[0]}) <= 2 && Math.abs(r.h - {wanted[1]}) <= 2 && r",
                     f"a dragged region of about {wanted[0]}x{wanted[1]} frame pixels")


def check_stats_shown(measured):
    stats, shown = measured["stats"], measured["shown"]
    check(len(stats) == CHANNELS and len(shown) == CHANNELS, f"region figures for {len(shown)} channels, not {CHANNELS}")
    for (name, mean, low, high), s in zip(shown, stats):
        check(s["min"] <= s["mean"] <= s["max"], f"{name}: mean {s['mean']} outside {s['min']}..{s['max']}")
        check([mean, low, high] == [f"{s['mean']:.1f}", str(s["min"]), str(s["max"])],
              f"{name} shows {mean}, {low}, {high} for {s}")


def check_brightness(page, base):
    """Brightness 90 typed: the frame's luma mean and the region's means rise, the region stays."""
    before = page.run(LUMA_SCRIPT)
    region = region_of(page)
    check(value_of(base, BRIGHTNESS) < BRIGHT, f"brightness already {value_of(base, BRIGHTNESS)}")
    open_tab(page, "image")
    type_value(page, BRIGHTNESS, str(BRIGHT))
    page.find(row_shows(BRIGHTNESS, BRIGHT))
    after = page.wait(f"const m = Number(document.getElementById('measure').dataset.lumaMean); return m > {before} && m",
                      f"the frame's luma mean above {before}")
    page.wait("const s = JSON.parse(document.getElementById('region-stats').dataset.stats);"
              f" const was = {json.dumps(region['stats'])};"
              " return s.every((c, i) => c.mean > was[i].mean)", "the region's means risen with brightness")
    moved = region_of(page)
    check(moved["region"] == region["region"], f"the region moved with the frame: {region['region']} -> {moved['region']}")
    check_stats_shown(moved)
    return before, after


def shifted(page, key):
    webdriver.ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(key).key_up(Keys.SHIFT).perform()


def check_keys(page):
    """The region reached by Tab from the channel menu, moved by an arrow and resized by Shift+arrow."""
    page.run("document.getElementById('preview-channel').focus()")
    shifted(page, Keys.TAB)
    check(page.run("return document.activeElement.classList.contains('measure-region')"),
          "Shift+Tab from the channel menu does not reach the region: " + page.run("return document.activeElement.outerHTML.slice(0, 200)"))
    start = region_of(page)["region"]
    page.keys(Keys.ARROW_RIGHT)
    page.wait(f"return JSON.parse(document.getElementById('region-stats').dataset.region).x === {start['x'] + KEY_STEP}",
              "the region moved right by a key")
    shifted(page, Keys.ARROW_DOWN)
    page.wait(f"return JSON.parse(document.getElementById('region-stats').dataset.region).h === {start['h'] + KEY_STEP}",
              "the region taller by Shift+Down")
    now = region_of(page)["region"]
    check((now["y"], now["w"]) == (start["y"], start["w"]), f"the keys changed more than asked: {start} -> {now}")


def run(args, chromium, chromedriver, work):
    axe_source = read_axe(args.axe)
    root = device_copy(args, work)
    with served_page(args, chromium, chromedriver, work, root, (1280, HEIGHT)) as (server, page):
        base = server.base
        set_view(page, 1280, HEIGHT)
        page.driver.get(base)
        page.find("body[data-ready='true']")
        page.wait(MEASURED_SCRIPT, "a measured frame")
        region = drag(page)
        check_stats_shown(region_of(page))
        print(f"ok: a dragged region {region} shows mean, min and max per channel")
        before, after = check_brightness(page, base)
        print(f"ok: brightness {BRIGHT} moves the frame's luma mean {before} -> {after}, and the region's means up")
        check_keys(page)
        print("ok: the region moved and resized by keys alone")
        check_axe(page, axe_source, "the measured page at 1280 px")
        page.run("window.scrollTo(0, 0)")
        save_screenshot(page, args.screenshot)
        set_view(page, 400, HEIGHT)
        page.wait("const f = document.querySelector('.measure-frame').getBoundingClientRect();"
                  " const r = document.querySelector('.measure-region').getBoundingClientRect();"
                  " return r.right <= f.right + 0.5 && r.width > 0", "the region inside the narrow picture")
        check_axe(page, axe_source, "the measured page at 400 px")
        page.run("document.getElementById('preview').scrollIntoView()")
        save_screenshot(page, args.narrow_screenshot)
        print("ok: axe-core finds nothing at 1280 and 400 px")


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-measure-", run,
                  [("--axe", "axe.min.js of the npm package axe-core"),
                   ("--narrow-screenshot", "where the PNG of the 400 px page goes")]))
