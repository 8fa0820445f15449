#!/usr/bin/env python3
"""The settings page as a tuning workbench, in headless Chromium through Selenium against
`tarvix-host serve` on a private copy of the reference device tree.

It checks that the Image tab's rows fit a 1280x800 screen; that at 1280, 1024, 800 and 400 px no
control ends past its card and the page never scrolls sideways, and from 800 px up the preview stays
in view while the last setting of the longest tab is adjusted; that a typed value goes to the camera
and one outside its range is refused with the range; that undo and redo (keys and buttons) put back
exactly the earlier values, as the interface reads them; that Reset to saved lists what it discards
and can be undone; that a setting its master leaves unused is greyed with the reason and usable
again with the master; that the status line names choices by their labels and a refused save its
cause; that the command line's list marks the same settings inactive; and that axe-core finds nothing on each width and on the reset dialog. It saves
screenshots at 1280 and 400 px. Exit status 77 (a skip for ctest) when Chromium, chromedriver or
Selenium is not installed.
"""

import contextlib
import json
import subprocess
import sys

from browser_support import (START_SECONDS, By, Keys, check, check_no_sideways_scroll, device_copy, main, save_screenshot,
                             served_page, webdriver)
from settings_page_test import check_axe, http, pairs_of, read_axe, row_shows

WIDTHS = (1280, 1024, 800, 400)
HEIGHT = 800
WIDE = 1280
# From this width up the preview stays beside the settings.
PREVIEW_BESIDE = 800
ROWS_AT_1280 = 12
BRIGHTNESS = 34
SATURATION = 2337
CONTRAST = 2353
MIRROR = 2384
BRIGHTNESS_RANGE = "0..100"
OUT_OF_RANGE = 150
TYPED = 42
EXPOSURE_MODE = 16
MANUAL_EXPOSURE = 3
FIXED_GAIN = 66
# Tab presses from the exposure mode before the fixed gain must have the focus.
MAX_TABS = 20
# A time window from 23:00 to 01:00, which the controller does not save, and the whole day.
BACKWARD_WINDOW = {8001: 23, 8003: 1}
BACKWARD_WINDOW_TEXT = "the time window ends before it starts: 23:00–01:00"
WHOLE_DAY = {8001: 0, 8003: 24}
# The tab with the most settings, whose last one sits lowest on the page.
LONG_TAB = "light"
# The shown tab's rows: how many are wholly between the top of the view and the sticky footer, how
# many there are, and how many of its tallest row fit from its first row to the footer (the served
# Image tab may hold fewer rows than a screen must have room for).
VISIBLE_ROWS_SCRIPT = """
const footer = document.querySelector('footer').getBoundingClientRect().top;
const rows = Array.from(document.querySelectorAll('#panels > section:not([hidden]) .setting')).map((row) => row.getBoundingClientRect());
const tallest = Math.max(...rows.map((r) => r.height));
return {shown: rows.filter((r) => r.top >= 0 && r.bottom <= footer).length, rows: rows.length,
        room: Math.floor((footer - rows[0].top) / tallest)};
"""
# Every control of the shown panel that ends outside its card.
OVERFLOW_SCRIPT = """
const card = document.querySelector('#panels > section:not([hidden])').getBoundingClientRect();
const outside = Array.from(document.querySelectorAll('#panels > section:not([hidden]) :is(input, select, button, output)'))
  .filter((c) => { const r = c.getBoundingClientRect(); return r.width > 0 && (r.left < card.left - 0.5 || r.right > card.right + 0.5); })
  .map((c) => `${c.closest('.setting') ? c.closest('.setting').dataset.id : '?'} ${c.tagName} ${c.getBoundingClientRect().right} > ${card.right}`);
return outside;
"""
# Whether the preview's picture is wholly in view (above the footer) with the focused control.
PREVIEW_IN_VIEW_SCRIPT = """
const footer = document.querySelector('footer').getBoundingClientRect().top;
const image = document.getElementById('preview-image').getBoundingClientRect();
const control = document.activeElement.getBoundingClientRect();
return [image.top >= 0 && image.bottom <= footer, control.top >= 0 && control.bottom <= footer];
"""


# The window's frame around the view, measured once at the start: a narrow window may report it
# otherwise.
FRAME = []


def set_view(page, width, height):
    """A view (the page's inner size) of width x height."""
    if not FRAME:
        FRAME.extend(page.run("return [outerWidth - innerWidth, outerHeight - innerHeight]"))
    page.driver.set_window_size(width + FRAME[0], height + FRAME[1])
    page.wait(f"return innerWidth === {width} && innerHeight === {height}", f"a {width}x{height} view")


@contextlib.contextmanager
def wide_page(args, chromium, chromedriver, work):
    """The page served on a fresh copy of the device tree and loaded in a 1280 x HEIGHT view:
    (server, page, the copy's root)."""
    root = device_copy(args, work)
    with served_page(args, chromium, chromedriver, work, root, (WIDE, HEIGHT)) as (server, page):
        set_view(page, WIDE, HEIGHT)
        page.driver.get(server.base)
        page.find("body[data-ready='true']")
        yield server, page, root


def values_of(base, keys):
    return pairs_of(http("GET", base + "api/values?ids=(" + ",".join(str(k) for k in keys) + ")"))


def open_tab(page, key):
    page.find(f"#tabs [data-key='{key}']").click()
    page.find(f"section[data-key='{key}']:not([hidden])")


def ctrl(page, key, shift=False):
    chain = webdriver.ActionChains(page.driver).key_down(Keys.CONTROL)
    if shift:
        chain = chain.key_down(Keys.SHIFT)
    chain = chain.send_keys(key)
    if shift:
        chain = chain.key_up(Keys.SHIFT)
    chain.key_up(Keys.CONTROL).perform()


def wait_rows(page, values, what):
    page.wait("return " + " && ".join(f"document.querySelector(\"{row_shows(k, v)}\") !== null" for k, v in values.items()), what)


def check_density(page):
    set_view(page, 1280, HEIGHT)
    open_tab(page, "image")
    page.run("window.scrollTo(0, 0)")
    rows = page.run(VISIBLE_ROWS_SCRIPT)
    check(rows["shown"] == rows["rows"], f"at 1280x{HEIGHT} the Image tab shows {rows['shown']} of its {rows['rows']} rows")
    check(rows["room"] >= ROWS_AT_1280, f"at 1280x{HEIGHT} there is room for {rows['room']} rows, not {ROWS_AT_1280}")
    return rows["room"]


def check_widths(page, axe_source):
    """At every width: nothing past its card, no sideways scroll, axe clean; from 800 px the preview
    stays in view beside the lowest setting of the longest tab."""
    for width in WIDTHS:
        set_view(page, width, HEIGHT)
        for tab in ("image", LONG_TAB):
            open_tab(page, tab)
            outside = page.run(OVERFLOW_SCRIPT)
            check(not outside, f"at {width} px, tab {tab}: controls past their card: {outside[:5]}")
            check_no_sideways_scroll(page, width)
        if width >= PREVIEW_BESIDE:
            # The lowest control that takes a change (those below may be greyed by their master).
            page.run(f"const all = document.querySelectorAll(\"section[data-key='{LONG_TAB}'] :is(input, select):enabled\");"
                     " const last = all[all.length - 1]; last.focus(); last.scrollIntoView({block: 'center'})")
            shown = page.run(PREVIEW_IN_VIEW_SCRIPT)
            check(shown == [True, True], f"at {width} px the preview and the last setting in view: {shown}")
        check_axe(page, axe_source, f"the {width} px page")
    set_view(page, 1280, HEIGHT)
    open_tab(page, "image")


def type_value(page, key, text):
    field = page.find(f".setting[data-id='{key}'] input.number")
    page.run("arguments[0].focus(); arguments[0].select()", field)
    page.keys(text, Keys.ENTER)


def check_typed(page, base):
    """A typed value is set; one outside the range is refused with the range, the value kept."""
    type_value(page, BRIGHTNESS, str(TYPED))
    page.find(row_shows(BRIGHTNESS, TYPED))
    check(values_of(base, [BRIGHTNESS])[BRIGHTNESS] == TYPED, f"typed {TYPED}, the controller holds another value")
    type_value(page, BRIGHTNESS, str(OUT_OF_RANGE))
    status = page.wait("const s = document.getElementById('status'); return s.dataset.kind === 'error' && s.textContent",
                       "the refusal of a typed value")
    check(BRIGHTNESS_RANGE in status and str(OUT_OF_RANGE) in status,
          f"the refusal of {OUT_OF_RANGE} does not give the range {BRIGHTNESS_RANGE}: {status!r}")
    page.wait(f"return document.querySelector(\".setting[data-id='{BRIGHTNESS}'] input.number\").value === '{TYPED}'",
              "the typed field back at the camera's value")
    check(values_of(base, [BRIGHTNESS])[BRIGHTNESS] == TYPED, f"the refused {OUT_OF_RANGE} changed the controller")


def change_by_keyboard(page):
    """Three changes by keyboard only: a slider step, a menu choice, a typed value."""
    slider = page.find(f".setting[data-id='{SATURATION}'] input[type=range]")
    page.run("arguments[0].focus()", slider)
    before = int(slider.get_attribute("value"))
    page.keys(Keys.ARROW_RIGHT)
    page.find(row_shows(SATURATION, before + 1))
    mirror = page.find(f".setting[data-id='{MIRROR}'] select")
    page.run("arguments[0].focus()", mirror)
    was = mirror.get_attribute("value")
    page.keys(Keys.ARROW_DOWN)
    page.wait(f"return document.querySelector(\".setting[data-id='{MIRROR}']\").dataset.value !== '{was}'",
              "the mirror changed by keyboard")
    type_value(page, CONTRAST, "17")
    page.find(row_shows(CONTRAST, 17))


def check_undo(page, base):
    """Undo (Ctrl+Z and the button) walks back to exactly the values before; redo (Ctrl+Shift+Z,
    Ctrl+Y) forward again."""
    keys = [SATURATION, MIRROR, CONTRAST]
    start = values_of(base, keys)
    change_by_keyboard(page)
    changed = values_of(base, keys)
    check(all(changed[k] != start[k] for k in keys), f"the changes did not all land: {start} -> {changed}")
    page.run("document.activeElement.blur()")
    ctrl(page, "z")
    ctrl(page, "z")
    page.find("#undo").click()
    wait_rows(page, start, f"the values after three undos, {start}")
    check(values_of(base, keys) == start, f"three undos leave {values_of(base, keys)}, before the changes {start}")
    ctrl(page, "z", shift=True)
    ctrl(page, "y")
    page.run("document.getElementById('redo').focus()")
    page.keys(Keys.ENTER)
    wait_rows(page, changed, f"the values after three redos, {changed}")
    page.find("#redo:disabled")
    check(values_of(base, keys) == changed, f"three redos leave {values_of(base, keys)}, after the changes {changed}")


def check_reset_undone(page, base, axe_source):
    """Reset to saved lists the unsaved settings, discards them when confirmed, and Undo brings
    them back; the Save button counts them throughout."""
    unsaved = json.loads(http("GET", base + "api/unsaved"))["keys"]
    check(unsaved, "nothing unsaved before the reset")
    ids = [key["id"] for key in unsaved]
    before = values_of(base, ids)
    page.wait(f"return document.getElementById('save').textContent === 'Save ({len(ids)})'", f"Save ({len(ids)})")
    page.run("document.getElementById('reset-last').focus()")
    page.keys(Keys.ENTER)
    page.find("#discard[open]")
    listed = page.run("return Array.from(document.querySelectorAll('#discard-list li')).map((li) => li.textContent)")
    check(len(listed) == len(ids), f"the reset lists {listed} for {len(ids)} unsaved settings")
    check_axe(page, axe_source, "the reset dialog")
    page.keys(Keys.ESCAPE)
    page.find("#discard:not([open])")
    check(values_of(base, ids) == before, "closing the dialog discarded something")
    page.find("#reset-last").click()
    page.find("#discard[open]")
    check(page.run("return document.activeElement.id") == "discard-go", "the dialog's Discard has not the focus")
    page.keys(Keys.ENTER)
    page.wait("return document.getElementById('save').textContent === 'Save'", "Save with nothing unsaved")
    check(json.loads(http("GET", base + "api/unsaved"))["keys"] == [], "unsaved settings left after the reset")
    discarded = values_of(base, ids)
    check(discarded != before, "the reset changed no value")
    page.find("#undo:enabled").click()
    page.wait(f"return document.getElementById('save').textContent === 'Save ({len(ids)})'",
              f"Save ({len(ids)}) after undoing the reset")
    check(values_of(base, ids) == before, f"undoing the reset leaves {values_of(base, ids)}, before it {before}")


def dependent_state(page, key):
    return page.run("const r = document.querySelector(`.setting[data-id='${arguments[0]}']`);"
                    " return [Array.from(r.querySelectorAll('input, select')).every((c) => c.disabled),"
                    " r.querySelector('.reason').hidden ? null : r.querySelector('.reason').textContent]", key)


def check_dependencies(page, base, axe_source):
    """Fixed gain is greyed with its reason under Exposure mode Auto and takes changes under
    Manual, its master chosen by keyboard; the page's rule is the table the interface serves."""
    table = json.loads(http("GET", base + "api/dependencies"))["dependencies"]
    rule = next(r for r in table if FIXED_GAIN in r["dependents"] and r["master"] == EXPOSURE_MODE)
    check(rule["values"] == [MANUAL_EXPOSURE], f"the served rule for fixed gain is {rule}")
    open_tab(page, "exposure")
    check(values_of(base, [EXPOSURE_MODE])[EXPOSURE_MODE] not in rule["values"], "exposure already manual")
    check(dependent_state(page, FIXED_GAIN) == [True, rule["reason"]],
          f"under automatic exposure fixed gain shows {dependent_state(page, FIXED_GAIN)}")
    check_axe(page, axe_source, "the exposure tab with greyed settings")
    mode = page.find(f".setting[data-id='{EXPOSURE_MODE}'] select")
    page.run("arguments[0].focus()", mode)
    page.keys(Keys.END)
    page.find(row_shows(EXPOSURE_MODE, MANUAL_EXPOSURE))
    check(dependent_state(page, FIXED_GAIN) == [False, None],
          f"under manual exposure fixed gain shows {dependent_state(page, FIXED_GAIN)}")
    page.keys(Keys.TAB)
    for _ in range(MAX_TABS):
        if page.run("return document.activeElement.closest('.setting')?.dataset.id") == str(FIXED_GAIN):
            break
        page.keys(Keys.TAB)
    page.keys(Keys.ARROW_RIGHT)
    page.find(row_shows(FIXED_GAIN, 1))
    page.run("arguments[0].focus()", mode)
    page.keys(Keys.HOME)
    page.find(row_shows(EXPOSURE_MODE, 0))
    check(dependent_state(page, FIXED_GAIN) == [True, rule["reason"]],
          f"back under automatic exposure fixed gain shows {dependent_state(page, FIXED_GAIN)}")
    open_tab(page, "image")


def check_messages(page, base):
    """The status line names a menu's choice by its label, and a refused save gives its cause."""
    mirror = page.find(f".setting[data-id='{MIRROR}'] select")
    page.run("arguments[0].focus()", mirror)
    was = mirror.get_attribute("value")
    page.keys(Keys.ARROW_DOWN)
    page.wait(f"return document.querySelector(\".setting[data-id='{MIRROR}']\").dataset.value !== '{was}'",
              "the mirror changed by keyboard")
    label = page.run("return arguments[0].selectedOptions[0].textContent", mirror)
    page.wait(f"return document.getElementById('status').textContent === 'Mirror: {label}'", f"'Mirror: {label}'")
    http("POST", base + "api/set", "".join(f"({k},{v})" for k, v in BACKWARD_WINDOW.items()))
    page.find("#save").click()
    status = page.wait("const s = document.getElementById('status'); return s.dataset.kind === 'error' && s.textContent",
                       "the refused save")
    check(BACKWARD_WINDOW_TEXT in status, f"the refused save says {status!r}, not {BACKWARD_WINDOW_TEXT!r}")
    http("POST", base + "api/set", "".join(f"({k},{v})" for k, v in WHOLE_DAY.items()))


def check_list_marks(args, root, table):
    """The command line's list marks from the same table: on the saved (factory) values fixed gain
    is inactive with the served reason, saturation is not."""
    listed = subprocess.run([args.program, "--root", root, "--json", "list", str(FIXED_GAIN), str(SATURATION)],
                            capture_output=True, text=True, timeout=START_SECONDS, check=False)
    check(listed.returncode == 0, f"list ended with {listed.returncode}: {listed.stderr}")
    settings = {s["id"]: s for s in json.loads(listed.stdout.splitlines()[0])["settings"]}
    reason = next(r["reason"] for r in table if FIXED_GAIN in r["dependents"] and r["master"] == EXPOSURE_MODE)
    check(settings[FIXED_GAIN].get("inactive") == reason, f"list shows fixed gain as {settings[FIXED_GAIN]}")
    check("inactive" not in settings[SATURATION], f"list shows saturation as {settings[SATURATION]}")


def run(args, chromium, chromedriver, work):
    axe_source = read_axe(args.axe)
    with wide_page(args, chromium, chromedriver, work) as (server, page, root):
        base = server.base
        rows = check_density(page)
        print(f"ok: at 1280x{HEIGHT} the Image tab shows all its rows, with room for {rows}")
        check_widths(page, axe_source)
        print(f"ok: at {', '.join(map(str, WIDTHS))} px nothing past its card, no sideways scroll, axe clean; "
              f"the preview in view from {PREVIEW_BESIDE} px")
        check_typed(page, base)
        print(f"ok: a typed {TYPED} is set, a typed {OUT_OF_RANGE} refused with the range {BRIGHTNESS_RANGE}")
        check_dependencies(page, base, axe_source)
        print("ok: fixed gain greyed with its reason under automatic exposure, usable under manual, by keyboard")
        check_undo(page, base)
        print("ok: undo and redo by keys and buttons put back exactly the earlier values")
        check_messages(page, base)
        print("ok: the status line names the mirror's choice, and a refused save its cause")
        check_reset_undone(page, base, axe_source)
        print("ok: Reset to saved lists what it discards, and Undo brings it back")
        page.run("window.scrollTo(0, 0)")
        save_screenshot(page, args.screenshot)
        set_view(page, 400, HEIGHT)
        save_screenshot(page, args.narrow_screenshot)
        table = json.loads(http("GET", base + "api/dependencies"))["dependencies"]
    check_list_marks(args, root, table)
    print("ok: list marks fixed gain inactive with the reason the page shows")


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-workbench-", run,
                  [("--axe", "axe.min.js of the npm package axe-core"),
                   ("--narrow-screenshot", "where the PNG of the 400 px page goes")]))
