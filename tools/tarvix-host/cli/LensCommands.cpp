// Commands that drive the lens, the iris and the shutter steps.
#include "Parsers.h"
#include "Session.h"

namespace {

// Parses the lens, iris, shutter and related commands into actions that onEachChannel applies to
// the run's channels. The words and numbers are read while parsing, so a bad one is found before a
// controller is called. An action calls one controller operation and reports it through the
// Channel: a reading as its own line, a step or a failure through ok or code. The bool it returns
// says whether the command succeeded.
bool showZoom(Channel& ch)
{
    int position = 0;
    int ratio = 0;
    if (!ch.sensor().getZoomValue(position, ratio))
        return ch.ok("zoom get", false);
    ch.say("zoom: position " + std::to_string(position) + ", ratio " + std::to_string(ratio));
    return true;
}

bool showFocus(Channel& ch)
{
    int position = 0;
    // position is printed just after a successful read; on failure the 0 it started with is not
    // shown as a reading.
    if (!ch.sensor().getFocusValue(position))
        return ch.ok("focus get", false);
    ch.say("focus: position " + std::to_string(position));
    return true;
}

bool showFocusMode(Channel& ch)
{
    int mode = 0;
    if (!ch.sensor().getFocusMode(mode))
        return ch.ok("focus mode", false);
    // Writes "focus mode: 2" for mode 2, while a failed read gives "focus mode: failed" through
    // ok.
    ch.say("focus mode: " + std::to_string(mode));
    return true;
}

bool showIris(Channel& ch)
{
    int position = 0;
    if (!ch.sensor().getIrisValue(position))
        return ch.ok("iris get", false);
    ch.say("iris: position " + std::to_string(position));
    return true;
}

bool showShutter(Channel& ch)
{
    int index = 0;
    if (!ch.sensor().getShutterValue(index))
        return ch.ok("shutter get", false);
    // The number is the controller's shutter index, not an exposure time.
    ch.say("shutter: index " + std::to_string(index));
    return true;
}

// A step of a lens part: the label and the controller operation without arguments.
ChannelAction step(const std::string& label, bool (ISensorController::*operation)())
{
    // The label and the member pointer are captured by value, because the action runs after step
    // has returned. One lambda thus serves all the steps without arguments: step("iris up",
    // &ISensorController::irisUp) calls irisUp and writes "iris up: ok" or "iris up: failed".
    return [label, operation](Channel& ch) { return ch.ok(label, (ch.sensor().*operation)()); };
}


} // namespace

Action parseZoom(const Args& args)
{
    const std::string what = args.subcommand();
    if (what == "set") {
        // Two words are allowed here, "set" and the position; the other forms take one, which is
        // why the limit is set per branch. "zoom set 100" passes, "zoom in 100" is one word too
        // many.
        args.atMost(2);
        return onEachChannel(setTo("zoom set", &ISensorController::setZoomValue, args.number(1, "position")));
    }
    args.atMost(1);
    if (what == "get")
        return onEachChannel(showZoom);
    // Reached with set and get already handled, so what is not "in" steps out.
    return onEachChannel(what == "in" ? step("zoom in", &ISensorController::zoomIn)
                                      : step("zoom out", &ISensorController::zoomOut));
}

Action parseFocus(const Args& args)
{
    const std::string what = args.subcommand();
    if (what == "set") {
        args.atMost(2);
        return onEachChannel(setTo("focus set", &ISensorController::setFocusValue, args.number(1, "position")));
    }
    if (what == "mode") {
        args.atMost(2);
        // The number decides between reading and setting: "focus mode" shows the mode, "focus mode
        // 1" sets it. This test has to come before args.number, which is for the setting form.
        if (!args.has(1))
            return onEachChannel(showFocusMode);
        return onEachChannel(setTo("focus mode", &ISensorController::setFocusMode, args.number(1, "mode")));
    }
    args.atMost(1);
    if (what == "get")
        return onEachChannel(showFocus);
    // With set, mode and get handled above, what is not "near" steps far.
    return onEachChannel(what == "near" ? step("focus near", &ISensorController::focusNear)
                                        : step("focus far", &ISensorController::focusFar));
}

Action parseIris(const Args& args)
{
    const std::string what = args.subcommand();
    if (what == "set") {
        args.atMost(2);
        return onEachChannel(setTo("iris set", &ISensorController::setIrisValue, args.number(1, "position")));
    }
    args.atMost(1);
    if (what == "get")
        return onEachChannel(showIris);
    // What is not "up" closes in on the last case, a step down.
    return onEachChannel(what == "up" ? step("iris up", &ISensorController::irisUp)
                                      : step("iris down", &ISensorController::irisDown));
}

Action parseShutter(const Args& args)
{
    const std::string what = args.subcommand();
    if (what == "set") {
        args.atMost(2);
        return onEachChannel(setTo("shutter set", &ISensorController::setShutterValue, args.number(1, "index")));
    }
    args.atMost(1);
    if (what == "get")
        return onEachChannel(showShutter);
    // up and down move through the controller's own step operations; no index is read or worked
    // out here.
    return onEachChannel(what == "up" ? step("shutter up", &ISensorController::shutterUp)
                                      : step("shutter down", &ISensorController::shutterDown));
}

Action parsePtz(const Args& args)
{
    args.atMost(1);
    // There is no subcommand word, so the number is argument 0 and not 1 as in the set forms.
    return onEachChannel(setTo("ptz", &ISensorController::setPTZRunState, args.number(0, "run state")));
}

Action parseAfStat(const Args& args)
{
    args.atMost(0);
    return onEachChannel([](Channel& ch) {
        u32 statistic = 0;
        // A failed read is reported as "af-stat: failed" and makes the command fail, so the
        // initial 0 cannot pass for a statistic.
        if (!ch.sensor().getAFStatistic(statistic))
            return ch.ok("af-stat", false);
        ch.say("af-stat: " + std::to_string(statistic));
        return true;
    });
}

Action parseLensLock(const Args& args)
{
    args.atMost(1);
    // Without a word the lock is shown and left as it is; with one it is set.
    if (!args.has(0)) {
        return onEachChannel([](Channel& ch) {
            SensorZoomFocusParam param;
            ch.sensor().getSensorZoomFocusParam(param);
            ch.say(std::string("lens-lock: ") + (param.getLockZoomFocusEnable() ? "on" : "off"));
            return true;
        });
    }
    // Read while parsing and captured as a bool, so the action does not need args any more.
    const bool lock = args.subcommand() == "on";
    return onEachChannel([lock](Channel& ch) {
        SensorZoomFocusParam param;
        param.setLockZoomFocusEnable(lock);
        // This setter returns a status number instead of a bool, so code is used: a result other
        // than SNS_SUCCESS is shown in brackets after "failed".
        return ch.code("lens-lock", ch.sensor().setSensorZoomFocusParam(param));
    });
}
