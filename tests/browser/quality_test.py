#!/usr/bin/env python3
"""Picture quality beside the preview, in headless Chromium through Selenium against `tarvix-host
serve` on a private copy of the reference device tree.

It checks that the figures the page shows are the camera's (GET /api/measure) for the frame on
screen; that the colour error rises when saturation goes to 0 through the page's own control, and
the change says so; that with a short shutter (so that there is noise) the SNR rises with
stronger noise reduction; that the marks on the picture lie over the patches the camera names
worst (none on the unchanged chart, whose errors are all below a noticeable difference); that a picture measure refuses (mirrored; the thermal channel, on a device that has one) shows the reason and no
marks; that the view, closed at first and asking for nothing, and its marks are opened, closed and
toggled by keyboard only; and that at
1280, 1024, 800 and 400 px axe-core finds nothing and the page never scrolls sideways. It saves
screenshots at 1280 and 400 px. Exit status 77 (a skip for ctest) when Chromium, chromedriver or
Selenium is not installed.
"""

import json
import os
import re
import sys

from browser_support import (TWO_CHANNEL_TYPE, Keys, check, check_no_sideways_scroll, device_copy, ends_inside, main,
                             save_screenshot, served_page)
from settings_page_test import check_axe, http, read_axe
from workbench_test import WIDE, open_tab, set_view, type_value, wide_page

WIDTHS = (1280, 1024, 800, 400)
HEIGHT = 800
SATURATION = 2337
MIRROR = 2384
# A shutter of 1/1000 s under automatic exposure with both noise reductions off: the gain that
# keeps the level brings noise. Then 3D noise reduction by hand, stronger and stronger.
NOISY = {49: 12, 2304: 0, 2308: 0}
NR_3D = {"switch": 2308, "mode": 2309, "strength": 2313}
MANUAL = 1
NR_STRENGTHS = (30, 60)
WORST = 3
# The least colour error (CIEDE2000) of a marked patch: about one just-noticeable difference.
NOTICEABLE = 1.0

QUALITY_SCRIPT = """
const q = document.getElementById('quality');
const cell = (id) => document.getElementById(id).textContent;
return {state: q.dataset.state, version: Number(q.dataset.version), updates: Number(q.dataset.updates),
        mean: cell('quality-colour-mean'), meanChange: cell('quality-colour-mean-change'),
        snr: cell('quality-snr'), snrChange: cell('quality-snr-change'), worst: cell('quality-worst'),
        note: document.getElementById('quality-note').textContent};
"""
# Each mark's patch and name, and its box against the picture's, in CSS pixels.
MARKS_SCRIPT = """
const marks = document.getElementById('quality-marks');
const image = document.getElementById('preview-image').getBoundingClientRect();
return {hidden: marks.hidden || marks.getBoundingClientRect().width === 0,
        image: {left: image.left, top: image.top, width: image.width, height: image.height},
        marks: Array.from(marks.querySelectorAll('.quality-mark')).map((m) => {
          const r = m.getBoundingClientRect();
          return {patch: Number(m.dataset.patch), name: m.dataset.name, left: r.left, top: r.top, width: r.width, height: r.height};
        })};
"""


def measured(base):
    return json.loads(http("GET", base + "api/measure"))


def shown(page):
    return page.run(QUALITY_SCRIPT)


def wait_version(page, version, what):
    """The page's figures of the held values' version, measured after a change."""
    page.wait(f"const q = document.getElementById('quality'); return q.dataset.state === 'measured'"
              f" && Number(q.dataset.version) === {version}", what)
    return shown(page)


def set_pairs(base, pairs):
    http("POST", base + "api/set", "".join(f"({k},{v})" for k, v in pairs.items()))


def number_in(text, what):
    found = re.match(r"[+−-]?\d+(\.\d+)?", text)
    check(found is not None, f"{what} shows no number: {text!r}")
    return float(found.group(0).replace("−", "-"))


def check_shown_figures(page, answer):
    """The page shows the camera's figures for the version it measured."""
    now = wait_version(page, answer["version"], "the figures of the frame shown")
    check(now["mean"] == f"{answer['colour']['mean']:.2f}", f"the page shows colour mean {now['mean']}, the camera {answer['colour']['mean']}")
    for worst in answer["worst"]:
        check(worst["name"] in now["worst"], f"the worst patches {now['worst']!r} do not name {worst['name']}")
    return now


def check_marks(page, answer):
    """A mark over each of the worst patches the camera names that is off by a noticeable
    difference, inside that patch's place; how many."""
    drawn = page.run(MARKS_SCRIPT)
    check(not drawn["hidden"], "the worst patches' marks are switched off")
    named = [(w["patch"], w["name"]) for w in answer["worst"] if w["error"] >= NOTICEABLE]
    check([(m["patch"], m["name"]) for m in drawn["marks"]] == named,
          f"the marks are on {[m['name'] for m in drawn['marks']]}, the camera's worst are {[n for _, n in named]}")
    layout, image = answer["layout"], drawn["image"]
    scale = image["width"] / layout["width"]
    for mark in drawn["marks"]:
        patch = layout["patches"][mark["patch"]]
        want = (image["left"] + patch["x"] * scale, image["top"] + patch["y"] * scale, patch["width"] * scale)
        got = (mark["left"], mark["top"], mark["width"])
        check(all(abs(a - b) <= 1.0 for a, b in zip(want, got)), f"the mark of {mark['name']} is at {got}, its patch at {want}")
    return len(named)


def check_saturation(page, base):
    """Saturation 0 through the page's control: the colour error mean rises, its change is a loss,
    and the marks follow the new worst patches."""
    before = check_shown_figures(page, measured(base))
    check(check_marks(page, measured(base)) == 0, "patches of the unchanged chart are marked as off")
    open_tab(page, "image")
    type_value(page, SATURATION, "0")
    page.find(f".setting[data-id='{SATURATION}'][data-value='0']")
    answer = measured(base)
    after = check_shown_figures(page, answer)
    rise = number_in(after["mean"], "the colour mean") - number_in(before["mean"], "the colour mean")
    check(rise > 5, f"saturation 0 moves the shown colour mean {before['mean']} -> {after['mean']}")
    check(after["meanChange"].startswith("+") and "worse" in after["meanChange"],
          f"the colour mean's change reads {after['meanChange']!r}")
    check(check_marks(page, answer) == WORST, f"not all {WORST} worst patches marked after saturation 0")
    print(f"ok: saturation 0 raises the colour error mean {before['mean']} -> {after['mean']} ({after['meanChange']}),"
          f" the worst patches marked: {', '.join(w['name'] for w in answer['worst'])}")
    return answer


def check_noise(page, base):
    """No noise measured on the default flat grey patch; with a short shutter there is noise, and
    each stronger 3D noise reduction shows a higher SNR and a gain."""
    flat = shown(page)
    check(flat["snr"] == "no noise measured", f"the default noise reduction's flat grey patch reads {flat['snr']!r}")
    set_pairs(base, NOISY)
    now = wait_version(page, measured(base)["version"], "the figures with the short shutter")
    snrs = [number_in(now["snr"], "the SNR")]
    check(now["snr"].endswith(" dB"), f"the SNR reads {now['snr']!r}")
    check(now["snrChange"] == "was no noise measured", f"the SNR's change from a flat patch reads {now['snrChange']!r}")
    for strength in NR_STRENGTHS:
        set_pairs(base, {NR_3D["switch"]: 1, NR_3D["mode"]: MANUAL, NR_3D["strength"]: strength})
        now = wait_version(page, measured(base)["version"], f"the figures with noise reduction {strength}")
        snrs.append(number_in(now["snr"], "the SNR"))
        check(snrs[-1] > snrs[-2], f"noise reduction {strength} moves the shown SNR {snrs[-2]} -> {snrs[-1]}")
        check("better" in now["snrChange"], f"the SNR's change reads {now['snrChange']!r}")
    print(f"ok: stronger 3D noise reduction raises the shown SNR: {' -> '.join(f'{s} dB' for s in snrs)}")


def check_refusals(page, base):
    """A mirrored picture: the reason shown, no marks; measured again once unmirrored."""
    set_pairs(base, {MIRROR: 1})
    page.wait("const q = document.getElementById('quality'); return q.dataset.state === 'refused'"
              " && document.getElementById('quality-note').textContent.includes('(mirror)')", "the mirrored picture refused")
    check(page.run(MARKS_SCRIPT)["hidden"], "marks shown on a mirrored picture")
    set_pairs(base, {MIRROR: 0})
    wait_version(page, measured(base)["version"], "the figures once unmirrored")
    print("ok: a mirrored picture shows why it is not measured, without marks")


def check_thermal(args, chromium, chromedriver, work):
    """On a device with a thermal channel: that channel shows why it is not measured, without
    marks; channel 1's figures again after."""
    work = os.path.join(work, "two")
    os.makedirs(work)
    root = device_copy(args, work, TWO_CHANNEL_TYPE)
    with served_page(args, chromium, chromedriver, work, root, (WIDE, HEIGHT)) as (server, page):
        set_view(page, WIDE, HEIGHT)
        page.driver.get(server.base)
        page.find("body[data-ready='true']")
        page.run("document.querySelector('#quality summary').click()")
        page.find("#quality[open][data-state='measured']")
        page.run("const c = document.getElementById('preview-channel'); c.value = '2'; c.dispatchEvent(new Event('change'))")
        page.wait("return document.getElementById('quality').dataset.state === 'refused'"
                  " && document.getElementById('quality-note').textContent.includes('thermal')", "the thermal channel refused")
        check(page.run(MARKS_SCRIPT)["hidden"], "marks shown on the thermal picture")
        page.run("const c = document.getElementById('preview-channel'); c.value = '1'; c.dispatchEvent(new Event('change'))")
        wait_version(page, measured(server.base)["version"], "the figures of channel 1 again")
    print("ok: the thermal channel shows why it is not measured, without marks")


def check_keyboard(page, base):
    """The view closed and opened by Enter on its summary, the marks switched off and on by Space."""
    page.run("document.querySelector('#quality summary').focus()")
    page.keys(Keys.ENTER)
    page.wait("return !document.getElementById('quality').open && document.getElementById('quality-marks').hidden",
              "the view and its marks closed by Enter")
    updates = shown(page)["updates"]
    page.keys(Keys.ENTER)
    page.wait(f"const q = document.getElementById('quality'); return q.open && Number(q.dataset.updates) > {updates}"
              " && q.dataset.state === 'measured'", "the view opened by Enter and measured again")
    page.keys(Keys.TAB)
    check(page.run("return document.activeElement.id") == "quality-mark", "Tab from the summary does not reach the marks' switch")
    name = page.run("const l = document.activeElement.labels[0]; return l ? l.textContent : ''")
    check("worst patches" in name, f"the marks' switch is named {name!r}")
    page.keys(Keys.SPACE)
    page.wait("return !document.getElementById('quality-mark').checked && document.getElementById('quality-marks').hidden",
              "the marks hidden by Space")
    page.keys(Keys.SPACE)
    page.wait("return document.getElementById('quality-mark').checked && !document.getElementById('quality-marks').hidden",
              "the marks shown again by Space")
    check(check_marks(page, measured(base)) == WORST, "the worst patches not marked again")
    print("ok: the view opened and closed and the marks switched by keyboard alone")


def check_widths(page, axe_source, args):
    for width in WIDTHS:
        set_view(page, width, HEIGHT)
        check_no_sideways_scroll(page, width)
        check(ends_inside(page, "#quality", "#preview"), f"at {width} px the figures reach past the preview's card")
        check_axe(page, axe_source, f"the quality view at {width} px")
        if width in (WIDTHS[0], WIDTHS[-1]):
            # The picture with its marks at the top of the view, the figures under it.
            page.run("window.scrollTo(0, 0); const p = document.getElementById('preview'); p.scrollTop = 0;"
                     " if (p.getBoundingClientRect().top > 0 && getComputedStyle(p).position !== 'sticky')"
                     " document.getElementById('preview-image').scrollIntoView()")
            save_screenshot(page, args.screenshot if width == WIDTHS[0] else args.narrow_screenshot)
    print(f"ok: no sideways scroll and axe-core finds nothing at {', '.join(str(w) for w in WIDTHS)} px")


def run(args, chromium, chromedriver, work):
    axe_source = read_axe(args.axe)
    with wide_page(args, chromium, chromedriver, work) as (server, page, _):
        base = server.base
        check(page.run("return !document.getElementById('quality').open && !document.getElementById('quality').dataset.state"),
              "the closed view asked for figures")
        page.run("document.querySelector('#quality summary').focus()")
        page.keys(Keys.ENTER)
        page.find("#quality[open][data-state='measured']")
        check(len(measured(base)["worst"]) == WORST, "the camera names no three worst patches")
        check_saturation(page, base)
        check_noise(page, base)
        check_refusals(page, base)
        check_keyboard(page, base)
        check_widths(page, axe_source, args)
    check_thermal(args, chromium, chromedriver, work)


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-quality-", run,
                  [("--axe", "axe.min.js of the npm package axe-core"),
                   ("--narrow-screenshot", "where the PNG of the 400 px page goes")]))
