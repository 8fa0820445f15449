#!/usr/bin/env python3
"""Day and night on the settings page in headless Chromium, driven by Selenium, against
`tarvix-host serve` on a private copy of the reference device tree.

It checks that the light slider beside the preview sets the simulated scene's light and the gauge
shows the meter's reading (the infrared light's reflection included at night), that "Simulate a
day" draws a replayed stormy day with its switch count, and that changing the switch delay on the
page replays the day again with fewer switches; then it saves a screenshot of the page. Exit
status 77 (a skip for ctest) when Selenium, Chromium or chromedriver is missing.
"""

import json
import sys
import urllib.error
import urllib.request

from browser_support import START_SECONDS, By, Keys, check, device_copy, main, save_screenshot, served_page

WINDOW = (1440, 1000)
DELAY = 147
LONGEST_DELAY = "60"
NIGHT_LIGHT = "10"
# At night the reflection of the near infrared lamp (50 % strength) adds 30 to the reading.
NIGHT_READING = "40"


def view(page, name):
    return page.driver.find_element(By.ID, "day-view").get_attribute(name)


def replayed(page, replays):
    """The switch count once a replay after the given number has ended."""
    page.until(f"replay {replays + 1} of the day",
               lambda _: view(page, "data-state") == "done" and int(view(page, "data-replays") or 0) > replays)
    return int(view(page, "data-switches")), int(view(page, "data-replays"))


def refused(base, path, body):
    """The status of a POST the server must refuse."""
    request = urllib.request.Request(base + path, data=body.encode(), method="POST")
    try:
        with urllib.request.urlopen(request, timeout=START_SECONDS) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code


def run(args, chromium, chromedriver, work):
    root = device_copy(args, work)
    with served_page(args, chromium, chromedriver, work, root, WINDOW) as (server, page):
        page.driver.get(server.base)
        page.wait("return document.body.dataset.ready === 'true'", "the page ready")
        page.find("#light-value")

        slider = page.find("#light")
        page.run("arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event('change'))",
                 slider, NIGHT_LIGHT)
        page.find(f"#daynight[data-reading='{NIGHT_READING}']")
        with urllib.request.urlopen(server.base + "api/sim/light", timeout=START_SECONDS) as answer:
            state = json.load(answer)
        check(state["light"] == int(NIGHT_LIGHT) and state["night"], f"the scene is not at night at 10 %: {state}")
        print(f"ok: the light slider set {NIGHT_LIGHT} %, the gauge reads {NIGHT_READING} % at night")

        for path, body in (("api/sim/light", "101"), ("api/sim/light", "dark"), ("api/sim/replay", "fog")):
            status = refused(server.base, path, body)
            check(status == 400, f"POST /{path} {body!r} answered {status}, not 400")
        print("ok: a light out of 0..100 and an unknown curve are refused with 400")

        page.find("#day-view summary").click()
        quick, replays = replayed(page, 0)
        check(quick > 0, "the stormy day switched not once")
        print(f"ok: a replayed stormy day switches {quick} times at the factory delay")

        page.find("#tabs [data-key='daynight']").click()
        delay = page.find(f".setting[data-id='{DELAY}'] input[type=range]")
        page.run("arguments[0].focus()", delay)
        delay.send_keys(Keys.END)
        page.find(f".setting[data-id='{DELAY}'][data-value='{LONGEST_DELAY}']")
        page.until("a replay with the longest delay",
                   lambda _: view(page, "data-state") == "done" and int(view(page, "data-switches")) != quick)
        patient = int(view(page, "data-switches"))
        check(patient < quick, f"with the delay at {LONGEST_DELAY} s the day switches {patient} times, not fewer "
                               f"than {quick}")
        print(f"ok: with the delay at {LONGEST_DELAY} s the page's replay switches {patient} times")
        save_screenshot(page, args.screenshot)


if __name__ == "__main__":
    sys.exit(main(__doc__, "tarvix-daynight-", run))
