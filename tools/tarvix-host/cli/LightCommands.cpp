// Commands for the lights, the mirror and corridor settings, and the day/night and WDR states.
#include "Parsers.h"
#include "Session.h"

namespace {

// Light switch values: 1 is on, anything else off.
constexpr int kOn = 1;
constexpr int kOff = 0;
constexpr int kDayState = 0;

std::string onOff(int state) { return state == kOn ? "on" : "off"; }

// "label: value" from a controller read, or "label: failed".
ChannelAction show(const std::string& label, bool (ISensorController::*read)(int&),
                   std::string (*text)(int) = nullptr)
{
    return [label, read, text](Channel& ch) {
        int value = 0;
        if (!(ch.sensor().*read)(value))
            return ch.ok(label, false);
        ch.say(label + ": " + (text ? text(value) : std::to_string(value)));
        return true;
    };
}


// A setting the library saves in the scheme file as it applies it: "mirror 1: applied and saved".
ChannelAction setAndSave(const std::string& label, bool (ISensorController::*operation)(int), int32_t value)
{
    return [label, operation, value](Channel& ch) {
        const bool succeeded = (ch.sensor().*operation)(value);
        ch.say(label + " " + std::to_string(value) + (succeeded ? ": applied and saved" : ": failed"));
        return succeeded;
    };
}

std::string dayOrNight(int state) { return state == kDayState ? "day" : "night"; }

// Shows or switches one light: [on|off].
Action light(const Args& args, const std::string& label, bool (ISensorController::*read)(int&),
             bool (ISensorController::*set)(int))
{
    args.atMost(1);
    if (!args.has(0))
        return onEachChannel(show(label, read, onOff));
    const std::string what = args.subcommand();
    return onEachChannel(setTo(label + " " + what, set, what == "on" ? kOn : kOff));
}

} // namespace

Action parseIr(const Args& args)
{
    return light(args, "ir", &ISensorController::getIRSwitch, &ISensorController::setIRSwitch);
}

Action parseWhite(const Args& args)
{
    if (!args.has(0) || args.subcommand() != "mode")
        return light(args, "white", &ISensorController::getWhiteSwitch, &ISensorController::setWhiteSwitch);
    args.atMost(2);
    if (!args.has(1))
        return onEachChannel(show("white mode", &ISensorController::getWhiteMode));
    return onEachChannel(setTo("white mode", &ISensorController::setWhiteMode, args.number(1, "mode")));
}

Action parseMirror(const Args& args)
{
    args.atMost(1);
    if (!args.has(0))
        return onEachChannel(show("mirror", &ISensorController::getMirrorValue));
    return onEachChannel(setAndSave("mirror", &ISensorController::setMirrorMode, args.number(0, "mirror mode")));
}

Action parseBeaway(const Args& args)
{
    args.atMost(0);
    return onEachChannel(show("beaway", &ISensorController::getBeaway));
}

Action parseDn(const Args& args)
{
    args.atMost(1);
    if (!args.has(0))
        return onEachChannel(show("dn", &ISensorController::getDNState, dayOrNight));
    return onEachChannel(setTo("dn", &ISensorController::setDNMode, args.number(0, "day/night mode")));
}

Action parseWdr(const Args& args)
{
    args.atMost(0);
    return onEachChannel(show("wdr", &ISensorController::getWDR));
}
