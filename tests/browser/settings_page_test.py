#!/usr/bin/env python3
"""The settings page in a real browser: headless Chromium, driven through Selenium, against
`tarvix-host serve` on a private copy of the reference device tree.

It checks that the page draws the tabs and settings of the UI document with the controls their
attributes ask for, each named by its setting's label and showing its range and default; that every
tab is reachable by keyboard; that axe-core finds no accessibility fault; that moving a slider
reaches the simulated image processor, that switching the scheme shows that scheme's values and
that a setting's default button puts its factory value back; that changes made through the
interface by someone else appear in the open page, a value outside its range as it is, flagged; that
at 400 px the page stacks without a horizontal scrollbar and keeps Save in view; and that a camera
gone away shows a banner that goes once it answers again. It saves a screenshot of the wide and of
the narrow page. Exit status 77 (a skip for ctest) when Chromium, chromedriver or Selenium is not
installed.
"""

import json
import os
import sys
import urllib.error
import urllib.request
import xml.etree.ElementTree as ElementTree

from browser_support import START_SECONDS, By, Failure, Keys, check, device_copy, main, save_screenshot, served_page

WIDE = (1280, 900)
NARROW = (400, 800)
BRIGHTNESS = 34
SATURATION = 2337
IMAGE_TAB = "image"
SET = 0  # the layer's set option
# The values scheme 1 gets before the page opens, so that switching to it shows a difference.
SCHEME_ONE_PAIRS = {BRIGHTNESS: 20, SATURATION: 70}
# The reference document gives no units; the test's copy gives one setting a unit to show.
UNIT_SETTING = ('label="Sharpness" type="slider"', 'label="Sharpness" unit="%" type="slider"')
STYLE_FILE = os.path.join("hd1", "moduleConfig", "sensorConfig", "style", "Style.xml")
# A value the controller holds although the slider (0 to 100) cannot show it.
OUTSIDE = 999
STEPS = 3
# More key presses than the page has controls before its tab list cannot be reached.
MAX_TAB_PRESSES = 12
BANNER = "camera not answering — retrying"
# The page's drawing, read in the browser: per tab its key, label and settings with their controls.
DRAWN_PAGE_SCRIPT = """
const controlOf = (row) => {
  const range = row.querySelector('input[type=range]');
  if (range) return {kind: 'slider', min: range.min, max: range.max, step: range.step, value: range.value,
                     scale: Array.from(row.querySelectorAll('.scale span:not(.mark)')).map((s) => s.textContent),
                     readout: [row.querySelector('input.number').value, row.querySelector('.unit').textContent]
                       .filter((t) => t).join(' ')};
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
    id: row.dataset.id, value: row.dataset.value, control: controlOf(row),
    defaultText: row.querySelector('button.default') ? row.querySelector('button.default').textContent : null})),
}));
"""
# axe-core over the whole document; its violations, each with the elements it found at fault.
AXE_SCRIPT = """
const done = arguments[arguments.length - 1];
axe.run(document).then((result) => done(result.violations.map((v) => ({
  id: v.id, help: v.help, targets: v.nodes.map((n) => n.target.join(' '))}))),
  (error) => done([{id: 'axe-error', help: String(error), targets: []}]));
"""
# What the layout shows: horizontal overflow, Save in the viewport, labels above their controls.
LAYOUT_SCRIPT = """
const save = document.getElementById('save').getBoundingClientRect();
const row = document.querySelector(`section:not([hidden]) .setting.slider`);
const name = row.querySelector('.name').getBoundingClientRect();
const control = row.querySelector('input').getBoundingClientRect();
const tabs = document.getElementById('tabs').getBoundingClientRect();
const panels = document.getElementById('panels').getBoundingClientRect();
return {scrollWidth: document.documentElement.scrollWidth, innerWidth: innerWidth, innerHeight: innerHeight,
        save: [save.left, save.top, save.right, save.bottom], labelAbove: name.bottom <= control.top,
        tabsAbove: tabs.bottom <= panels.top,
        narrow: matchMedia('(max-width: 599px)').matches};
"""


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


def value_of(base, key):
    return pairs_of(http("GET", base + f"api/values?ids=({key})"))[key]


def focused(page):
    return page.run("const e = document.activeElement; return e ? [e.getAttribute('role'), e.dataset.key || null]"
                    " : [null, null]")


def expected_tabs(style_text):
    """The tabs of the UI document as the page must draw them."""
    tabs = []
    for tab in ElementTree.fromstring(style_text):
        settings = [element for element in tab.iter() if "id" in element.attrib]
        tabs.append({"key": tab.get("key"), "label": tab.get("label"), "settings": settings})
    return tabs


def with_unit(setting, value):
    return f"{value} {setting.get('unit')}" if setting.get("unit") else str(value)


def check_control(tab, setting, drawn, value):
    where = f"tab {tab['key']}, setting {setting.get('id')} ({setting.get('label')})"
    kind = setting.get("type")
    control = drawn["control"]
    check(control["kind"] == (kind if kind in ("slider", "combo", "switch", "note") else "other"),
          f"{where}: drawn as {control['kind']}, the document asks for {kind}")
    if kind == "slider":
        for name in ("min", "max", "step"):
            check(control[name] == setting.get(name),
                  f"{where}: slider {name} {control[name]}, the document says {setting.get(name)}")
        ends = [with_unit(setting, setting.get(end)) for end in ("min", "max")]
        check(control["scale"] == ends, f"{where}: the scale shows {control['scale']}, the range is {ends}")
        check(control["readout"] == with_unit(setting, value), f"{where}: reads {control['readout']!r}, holds {value}")
    if kind == "combo":
        items = [item.get("index") for item in setting if "index" in item.attrib]
        check(control["items"] == items, f"{where}: choices {control['items']}, the document offers {items}")
    if kind in DEFAULT_TEXTS:
        wanted = f"Default: {DEFAULT_TEXTS[kind](setting, setting.get('value'))}"
        check(drawn["defaultText"] == wanted,
              f"{where}: the default button reads {drawn['defaultText']!r}, not {wanted!r}")


def choice_label(setting, index):
    labels = {item.get("index"): item.get("label") for item in setting if "index" in item.attrib}
    return labels.get(index, index)


# How a setting's default button names the default, by the setting's type.
DEFAULT_TEXTS = {
    "slider": with_unit,
    "combo": choice_label,
    "switch": lambda setting, value: "Off" if value == "0" else "On",
}


def check_drawn_page(page, base):
    tabs = expected_tabs(http("GET", base + "api/style"))
    check([tab["label"] for tab in tabs][:3] == ["Scheme", "Image", "Exposure"],
          f"the reference document's first tabs, found {[tab['label'] for tab in tabs]}")
    ids = [s.get("id") for tab in tabs for s in tab["settings"] if s.get("type") != "note"]
    values = pairs_of(http("POST", base + "api/values", "(" + ",".join(ids) + ")"))
    drawn = page.run(DRAWN_PAGE_SCRIPT)
    check([(t["key"], t["label"]) for t in drawn] == [(t["key"], t["label"]) for t in tabs],
          f"tabs drawn {[(t['key'], t['label']) for t in drawn]}, the document has "
          f"{[(t['key'], t['label']) for t in tabs]}")
    for tab, drawn_tab in zip(tabs, drawn):
        wanted = [s.get("id") for s in tab["settings"]]
        got = [s["id"] for s in drawn_tab["settings"]]
        check(got == wanted, f"tab {tab['key']}: settings drawn {got}, the document has {wanted}")
        for setting, drawn_setting in zip(tab["settings"], drawn_tab["settings"]):
            if setting.get("type") == "note":
                check_control(tab, setting, drawn_setting, None)
                continue
            key = int(setting.get("id"))
            check_control(tab, setting, drawn_setting, values[key])
            check(drawn_setting["value"] == str(values[key]),
                  f"setting {key} shows {drawn_setting['value']}, the controller holds {values[key]}")
    check(any(s.get("unit") for tab in tabs for s in tab["settings"]), "the served document has no unit to show")
    return tabs


def check_names(page, tabs):
    """Every setting's control is named by the setting's label, as assistive technology reads it."""
    for tab in tabs:
        page.driver.find_element(By.CSS_SELECTOR, f"#tabs [data-key='{tab['key']}']").click()
        for setting in tab["settings"]:
            if setting.get("type") not in ("slider", "combo", "switch"):
                continue
            control = page.driver.find_element(
                By.CSS_SELECTOR, f"section[data-key='{tab['key']}'] .setting[data-id='{setting.get('id')}'] "
                ":is(input, select)")
            check(control.accessible_name == setting.get("label"),
                  f"setting {setting.get('id')}: its control is named {control.accessible_name!r}, "
                  f"its label is {setting.get('label')!r}")


def check_keyboard(page, tabs):
    """The tab list is reached with Tab; arrows, Home and End move through every tab, Enter and Space
    choose the focused one."""
    keys = [tab["key"] for tab in tabs]
    # From the page's first control, as a keyboard user who starts at the top.
    page.run("document.getElementById('scheme').focus(); window.scrollTo(0, 0)")
    for _ in range(MAX_TAB_PRESSES):
        page.keys(Keys.TAB)
        if focused(page)[0] == "tab":
            break
    check(focused(page)[0] == "tab", f"{MAX_TAB_PRESSES} Tab presses never reach the tab list")
    page.keys(Keys.HOME)
    moves = [(Keys.ARROW_DOWN, keys[1:] + keys[:1]), (Keys.ARROW_UP, keys[::-1])]
    for key, order in moves:
        for wanted in order:
            page.keys(key)
            shown = page.run("const t = document.activeElement; const p = document.getElementById("
                             "t.getAttribute('aria-controls')); return [t.dataset.key, t.getAttribute('aria-selected'),"
                             " !p.hidden, t.tabIndex]")
            check(shown == [wanted, "true", True, 0], f"after {key!r} the focus is on {shown}, wanted tab {wanted}")
    for key, wanted in ((Keys.END, keys[-1]), (Keys.HOME, keys[0])):
        page.keys(key)
        check(focused(page) == ["tab", wanted], f"{key!r} leaves the focus on {focused(page)}, not tab {wanted}")
    for key, wanted in ((Keys.ENTER, keys[2]), (Keys.SPACE, keys[1])):
        page.run(f"document.querySelector(\"#tabs [data-key='{wanted}']\").focus()")
        page.keys(key)
        selected = page.run("return document.querySelector('#tabs [aria-selected=true]').dataset.key")
        check(selected == wanted, f"{key!r} on tab {wanted} leaves tab {selected} chosen")


def check_axe(page, axe_source, where):
    if not page.run("return typeof axe !== 'undefined'"):
        page.run(axe_source)
    violations = page.driver.execute_async_script(AXE_SCRIPT)
    check(not violations, f"axe-core finds on {where}: " +
          "; ".join(f"{v['id']} ({v['help']}) at {', '.join(v['targets'][:5])}" for v in violations))


def check_axe_on_every_tab(page, axe_source, tabs):
    for tab in tabs:
        page.driver.find_element(By.CSS_SELECTOR, f"#tabs [data-key='{tab['key']}']").click()
        check_axe(page, axe_source, f"tab {tab['key']}")


def prepare_scheme_one(base):
    http("POST", base + "api/scheme", "1")
    http("POST", base + "api/set", "".join(f"({k},{v})" for k, v in SCHEME_ONE_PAIRS.items()))
    http("POST", base + "api/flush")
    http("POST", base + "api/scheme", "0")


def row_shows(key, value):
    return f".setting[data-id='{key}'][data-value='{value}']"


def move_brightness(page, base):
    """Three steps to the right on the Brightness slider; the value the layer must have been sent."""
    page.find(f"#tabs [data-key='{IMAGE_TAB}']").click()
    slider = page.find(f".setting[data-id='{BRIGHTNESS}'] input[type=range]")
    before = int(slider.get_attribute("value"))
    since = json.loads(http("GET", base + "api/sim/calls"))["next"]
    page.run("arguments[0].focus()", slider)
    page.keys(*[Keys.ARROW_RIGHT] * STEPS)
    moved = before + STEPS
    # The row takes the value only once the controller has answered the change.
    page.find(row_shows(BRIGHTNESS, moved))
    calls = json.loads(http("GET", base + f"api/sim/calls?since={since}"))["calls"]
    sets = [c["value"] for c in calls if c["cmd"] == BRIGHTNESS and c["opt"] == SET and c["result"] == 0]
    check(moved in sets, f"the layer got brightness sets {sets} after the slider moved to {moved}")
    value = value_of(base, BRIGHTNESS)
    check(value == moved, f"the controller holds brightness {value}, the slider shows {moved}")
    return moved


def switch_to_scheme_one(page, base):
    loads = page.run("return document.body.dataset.loads")
    page.find("#scheme option[value='1']").click()
    page.find(f"body[data-ready='true']:not([data-loads='{loads}'])")
    scheme = json.loads(http("GET", base + "api/scheme"))["scheme"]
    check(scheme == 1, f"the controller runs scheme {scheme} after the page chose scheme 1")
    for key, value in SCHEME_ONE_PAIRS.items():
        row = page.find(f".setting[data-id='{key}']")
        shown = page.run("return [arguments[0].dataset.value, arguments[0].querySelector('input').value]", row)
        check(shown == [str(value), str(value)], f"setting {key} shows {shown} in scheme 1, which holds {value}")


def put_back_default(page, base):
    """The Brightness row's default button sends the document's value, the factory one."""
    button = page.find(f".setting[data-id='{BRIGHTNESS}'] button.default")
    fallback = button.text.split(": ")[1]
    button.click()
    page.find(row_shows(BRIGHTNESS, fallback) + " button.default:disabled")
    value = value_of(base, BRIGHTNESS)
    check(str(value) == fallback, f"the default button left brightness at {value}, its default is {fallback}")


def follow_others(page, base):
    """Changes through the interface, not the page: a value outside its slider's range (sent past the
    interface's range check), then a scheme."""
    http("POST", base + "api/set?force=1", f"({SATURATION},{OUTSIDE})")
    row = page.find(row_shows(SATURATION, OUTSIDE) + ".outside")
    shown = page.run("const r = arguments[0]; return [r.querySelector('input.number').value, "
                     "getComputedStyle(r.querySelector('.flag')).display !== 'none', r.querySelector('input').value]",
                     row)
    check(shown == [str(OUTSIDE), True, "100"], f"saturation {OUTSIDE} is shown as [typed field, flagged, slider] {shown}")
    http("POST", base + "api/scheme", "0")
    values = pairs_of(http("GET", base + f"api/values?ids=({BRIGHTNESS},{SATURATION})"))
    page.wait("return document.getElementById('scheme').value === '0' && " +
              " && ".join(f"document.querySelector(\"{row_shows(k, v)}\") !== null" for k, v in values.items()),
              f"scheme 0 with {values}")
    # Back to scheme 1, where saturation is outside its range, for the screenshots.
    http("POST", base + "api/scheme", "1")
    http("POST", base + "api/set?force=1", f"({SATURATION},{OUTSIDE})")
    page.find(row_shows(SATURATION, OUTSIDE))


def steer_scene(page, base):
    """Night chosen on the page reaches the simulated camera; day set through the interface shows."""
    page.find("#scene option[value='night']").click()
    page.wait("return document.getElementById('status').textContent === 'Simulated scene: night'", "night chosen")
    scene = json.loads(http("GET", base + "api/sim/daynight"))
    check(scene == {"night": True}, f"the camera's scene is {scene} after the page chose night")
    http("POST", base + "api/sim/daynight", "day")
    page.wait("return document.getElementById('scene').value === 'day'", "the scene set to day elsewhere")
    page.run("document.activeElement.blur()")


def set_view(page, width, height):
    """A view (the page's inner size) of width x height: the window is larger by its frame."""
    frame = page.run("return [outerWidth - innerWidth, outerHeight - innerHeight]")
    page.driver.set_window_size(width + frame[0], height + frame[1])
    page.wait(f"return innerWidth === {width} && innerHeight === {height}", f"a {width}x{height} view")


def check_narrow(page, axe_source, path):
    set_view(page, *NARROW)
    layout = page.wait(f"const l = (() => {{ {LAYOUT_SCRIPT} }})(); return l.narrow && l", "the narrow layout")
    view = [layout["innerWidth"], layout["innerHeight"]]
    check(view == list(NARROW), f"the narrow view is {view[0]}x{view[1]}, not {NARROW[0]}x{NARROW[1]}")
    check(layout["scrollWidth"] <= layout["innerWidth"],
          f"at {NARROW[0]} px the page is {layout['scrollWidth']} px wide: it scrolls sideways")
    left, top, right, bottom = layout["save"]
    check(page.driver.find_element(By.ID, "save").is_displayed() and left >= 0 and top >= 0
          and right <= layout["innerWidth"] and bottom <= layout["innerHeight"],
          f"Save sits at {layout['save']} outside the {layout['innerWidth']}x{layout['innerHeight']} view")
    check(layout["labelAbove"], "at 400 px a setting's label is not above its control")
    check(layout["tabsAbove"], "at 400 px the tabs are not above the settings")
    check_axe(page, axe_source, f"the {NARROW[0]} px page")
    page.driver.save_screenshot(path)


def check_outage(page, server):
    """With the server gone the page says so; started again on its port, the page recovers."""
    loads = page.run("return document.body.dataset.loads")
    server.stop()
    page.wait("const b = document.getElementById('outage'); return !b.hidden && b.textContent", "the outage banner")
    text = page.driver.find_element(By.ID, "outage").text
    check(text == BANNER, f"the outage banner reads {text!r}")
    server.start(server.port())
    page.wait(f"return document.getElementById('outage').hidden && document.body.dataset.loads !== '{loads}'"
              " && document.body.dataset.ready === 'true'", "the page again after the server came back")


def give_a_unit(style_path):
    with open(style_path, encoding="utf-8") as style:
        text = style.read()
    check(UNIT_SETTING[0] in text, f"{style_path} has no {UNIT_SETTING[0]}")
    with open(style_path, "w", encoding="utf-8") as style:
        style.write(text.replace(*UNIT_SETTING))


def read_axe(path):
    check(os.path.isfile(path), f"no axe-core at {path} (scripts/install-deps.sh node BUILD_DIR)")
    with open(path, encoding="utf-8") as axe:
        return axe.read()


def run(args, chromium, chromedriver, work):
    axe_source = read_axe(args.axe)
    root = device_copy(args, work)
    give_a_unit(os.path.join(root, STYLE_FILE))
    with served_page(args, chromium, chromedriver, work, root, WIDE) as (server, page):
        base = server.base
        prepare_scheme_one(base)
        set_view(page, *WIDE)
        page.driver.get(base)
        page.find("body[data-ready='true']")
        tabs = check_drawn_page(page, base)
        settings = sum(len(tab["settings"]) for tab in tabs)
        print(f"ok: the page draws the document's {len(tabs)} tabs and {settings} settings with their controls,"
              " ranges and defaults")
        check_names(page, tabs)
        print("ok: every control is named by its setting's label")
        check_keyboard(page, tabs)
        print(f"ok: all {len(tabs)} tabs are reached by keyboard")
        check_axe_on_every_tab(page, axe_source, tabs)
        print(f"ok: axe-core finds no violation on any of the {len(tabs)} tabs")
        moved = move_brightness(page, base)
        print(f"ok: the Brightness slider moved to {moved}, and the image processor got it")
        switch_to_scheme_one(page, base)
        print("ok: after choosing scheme 1 the page shows scheme 1's values")
        put_back_default(page, base)
        print("ok: the default button puts the factory value back")
        follow_others(page, base)
        print(f"ok: the page follows a value ({OUTSIDE}, flagged) and a scheme set through the interface "
              f"({page.run('return document.body.dataset.follow')})")
        steer_scene(page, base)
        print("ok: night chosen on the page reaches the camera, and day set through the interface shows")
        page.run("window.scrollTo(0, 0)")
        save_screenshot(page, args.screenshot)
        check_narrow(page, axe_source, args.narrow_screenshot)
        print(f"ok: at {NARROW[0]} px no sideways scrolling, Save in view, labels above; "
              f"screenshot {args.narrow_screenshot}")
        check_outage(page, server)
        print("ok: with the server stopped the page shows its banner, and recovers when it is back")


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-browser-", run,
                  [("--axe", "axe.min.js of the npm package axe-core"),
                   ("--narrow-screenshot", "where the PNG of the narrow page goes")]))
