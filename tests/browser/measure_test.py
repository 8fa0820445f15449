#!/usr/bin/env python3
"""Measure beside the preview, in headless Chromium through Selenium against `tarvix-host serve` on
a private copy of the reference device tree.

It checks that the frame's histogram moves with brightness (its luma mean rises after brightness
90); that a rectangle dragged on the picture shows its mean, minimum and maximum per channel and
that these follow brightness too; that the region is moved and resized by the arrow keys alone,
reached by Tab; that the compare view's reference (the saved scheme) is the frame the saved values
make, its half differs from the live one after a change, and the divider and the flip work by keys
and the divider by pointer; and that axe-core finds nothing at 1280 and 400 px. It saves screenshots at both
widths. Exit status 77 (a skip for ctest) when Chromium, chromedriver or Selenium is not installed.
"""

import json
import sys
import urllib.request

from browser_support import Keys, check, check_no_sideways_scroll, main, save_screenshot, webdriver
from settings_page_test import check_axe, read_axe, row_shows, value_of
from workbench_test import open_tab, set_view, type_value, wide_page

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


# A digest of an image's pixels from column fraction arguments[1] on, in the page.
DIGEST_SCRIPT = """
const image = arguments[0];
const canvas = document.createElement('canvas');
canvas.width = image.naturalWidth;
canvas.height = image.naturalHeight;
const context = canvas.getContext('2d');
context.drawImage(image, 0, 0);
const from = Math.floor(canvas.width * arguments[1]);
const data = context.getImageData(from, 0, canvas.width - from, canvas.height).data;
let hash = 2166136261;
for (let i = 0; i < data.length; i += 1) hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
return hash;
"""
HALF = 0.5
SPLIT_STEP = 5
START_SPLIT = 50


def png(url):
    with urllib.request.urlopen(url) as reply:
        return reply.read()


def digest(page, css, start=0.0):
    return page.run(DIGEST_SCRIPT, page.find(css), start)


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
    """The region reached by Shift+Tab from the compare view's summary (the divider hidden while
    the view is closed), moved by an arrow and resized by Shift+arrow."""
    page.run("document.querySelector('#compare summary').focus()")
    shifted(page, Keys.TAB)
    check(page.run("return document.activeElement.classList.contains('measure-region')"),
          "Shift+Tab from the closed compare view does not reach the region: " + page.run("return document.activeElement.outerHTML.slice(0, 200)"))
    start = region_of(page)["region"]
    page.keys(Keys.ARROW_RIGHT)
    page.wait(f"return JSON.parse(document.getElementById('region-stats').dataset.region).x === {start['x'] + KEY_STEP}",
              "the region moved right by a key")
    shifted(page, Keys.ARROW_DOWN)
    page.wait(f"return JSON.parse(document.getElementById('region-stats').dataset.region).h === {start['h'] + KEY_STEP}",
              "the region taller by Shift+Down")
    now = region_of(page)["region"]
    check((now["y"], now["w"]) == (start["y"], start["w"]), f"the keys changed more than asked: {start} -> {now}")


def check_compare(page, base, start_frame, start_digest):
    """Compare opened by keyboard: the saved reference is the frame before the change, its half
    differs from the live half; the divider moves by keys and pointer, F flips."""
    check(png(base + "api/preview.png?reference=saved") == start_frame,
          "the saved reference is not the frame the saved values made")
    check(png(base + "api/preview.png") != start_frame, "the live frame did not change with brightness")
    page.run("document.querySelector('#compare summary').focus()")
    page.keys(Keys.ENTER)
    page.wait("return document.getElementById('compare').dataset.state === 'shown'", "the reference shown")
    reference = digest(page, "#reference-image")
    check(reference == start_digest, f"the reference's pixels {reference} are not those of the saved frame {start_digest}")
    halves = [digest(page, "#reference-image", HALF), digest(page, "#preview-image", HALF)]
    check(halves[0] != halves[1], "the reference half and the live half are the same after a change")
    shifted(page, Keys.TAB)
    check(page.run("return document.activeElement.id") == "compare-divider", "Shift+Tab from the compare view's summary misses the divider")
    page.keys(Keys.ARROW_LEFT)
    page.wait(f"return document.getElementById('compare').dataset.split === '{START_SPLIT - SPLIT_STEP}'",
              "the divider moved left by a key")
    page.keys("f")
    page.wait("return document.getElementById('compare').dataset.flipped === 'true'"
              " && document.getElementById('reference-image').style.clipPath.startsWith('inset(0')"
              " && document.getElementById('compare-divider').hidden", "the picture flipped to the reference")
    page.keys("f")
    page.find("#compare[data-flipped='false']")
    divider = page.find("#compare-divider")
    width = page.run("return document.querySelector('.measure-frame').getBoundingClientRect().width")
    webdriver.ActionChains(page.driver).click_and_hold(divider).move_by_offset(round(width / 4), 0).release().perform()
    page.wait(f"const s = Number(document.getElementById('compare').dataset.split); return s > {START_SPLIT + 10}",
              "the divider dragged right")


def run(args, chromium, chromedriver, work):
    axe_source = read_axe(args.axe)
    with wide_page(args, chromium, chromedriver, work) as (server, page, _):
        base = server.base
        page.run("document.querySelector('#measure summary').focus()")
        page.keys(Keys.ENTER)
        page.wait(MEASURED_SCRIPT, "a measured frame")
        start_frame = png(base + "api/preview.png")
        start_digest = digest(page, "#preview-image")
        region = drag(page)
        check_stats_shown(region_of(page))
        print(f"ok: a dragged region {region} shows mean, min and max per channel")
        before, after = check_brightness(page, base)
        print(f"ok: brightness {BRIGHT} moves the frame's luma mean {before} -> {after}, and the region's means up")
        check_keys(page)
        print("ok: the region moved and resized by keys alone")
        check_compare(page, base, start_frame, start_digest)
        print("ok: the saved reference is the saved values' frame, its half differs from the live one; divider and flip by keys")
        check_axe(page, axe_source, "the measured page at 1280 px")
        page.run("window.scrollTo(0, 0)")
        save_screenshot(page, args.screenshot)
        for width in (1024, 800, 400):
            set_view(page, width, HEIGHT)
            page.wait("const f = document.querySelector('.measure-frame').getBoundingClientRect();"
                      " const r = document.querySelector('.measure-region').getBoundingClientRect();"
                      " return r.right <= f.right + 0.5 && r.width > 0", f"the region inside the {width} px picture")
            check_no_sideways_scroll(page, width)
            check_axe(page, axe_source, f"the measured page at {width} px")
        page.run("document.getElementById('preview').scrollIntoView()")
        save_screenshot(page, args.narrow_screenshot)
        print("ok: axe-core finds nothing and nothing scrolls sideways at 1280, 1024, 800 and 400 px")


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-measure-", run,
                  [("--axe", "axe.min.js of the npm package axe-core"),
                   ("--narrow-screenshot", "where the PNG of the 400 px page goes")]))
