// Commands that steer the simulated camera: scene, frame rate, clock, time passing, trace.
#include "TextReader.h"
#include "Output.h"
#include "Parsers.h"
#include "ShownText.h"
#include "SimCamera.h"

namespace {

// Turns the words of the simulated camera's commands into actions. A parse function checks its
// arguments at once and returns a lambda, which changes or reads context.camera when it is run and
// writes one result line. Bad arguments are therefore found before the camera is touched.
constexpr int32_t kMaxWaitSeconds = 3600;
constexpr int32_t kMinLight = 0;
constexpr int32_t kMaxLight = 100;
constexpr int32_t kLastHour = 23;
constexpr int32_t kLastMinute = 59;
constexpr char kRunClock[] = "run";
// "HH:MM": two digits, a colon, two digits.
constexpr size_t kClockTextLength = 5;
// In "09:30" the colon has index 2, so the hour is characters 0 and 1 and the minute starts at 3.
constexpr size_t kClockColon = 2;

// What the processor decided for the scene, when it is not what the scene says (Day or Night
// mode keeps its state).
std::string sensorState(Context& context, bool night)
{
    // Asked after the scene was set. If the scene goes to night and the sensor stays on day, the
    // line reads "scene: night, sensor day"; when both agree nothing is added.
    const bool sensorNight = context.camera.isNight();
    return sensorNight == night ? "" : std::string(", sensor ") + (sensorNight ? "night" : "day");
}

// Names the state in both cases, since a light percentage does not itself say day or night.
std::string sensorState(Context& context) { return std::string(", sensor ") + (context.camera.isNight() ? "night" : "day"); }

Action sceneTo(const Args& args, bool night)
{
    args.atMost(0);
    return [night](Context& context) {
        context.camera.setNight(night);
        context.out.line(std::string("scene: ") + (night ? "night" : "day") + sensorState(context, night));
        return true;
    };
}

// The hour and minute of "HH:MM", or bad input.
std::pair<int32_t, int32_t> clockTime(const Args& args, const std::string& text)
{
    int32_t hour = -1;
    int32_t minute = -1;
    const bool shaped = text.size() == kClockTextLength && text[kClockColon] == ':';
    // The shape is tested first: || stops there, and substr(3) on a text shorter than three
    // characters would throw std::out_of_range. "24:00" has the right shape but fails because 24
    // is above kLastHour.
    if (!shaped || !parseInt(text.substr(0, kClockColon), hour) || !parseInt(text.substr(kClockColon + 1), minute) ||
        hour < 0 || hour > kLastHour || minute < 0 || minute > kLastMinute)
        args.fail(quoted(text) + " is not a time of day");
    return {hour, minute};
}

} // namespace

Action parseDay(const Args& args) { return sceneTo(args, false); }

Action parseNight(const Args& args) { return sceneTo(args, true); }

Action parseLight(const Args& args)
{
    args.atMost(1);
    const int32_t percent = args.numberIn(0, "light in percent", kMinLight, kMaxLight);
    return [percent](Context& context) {
        context.camera.setLight(percent);
        context.out.line("light: " + std::to_string(percent) + " %" + sensorState(context));
        return true;
    };
}

Action parseFps(const Args& args)
{
    args.atMost(1);
    const int32_t fps = args.numberIn(0, "frame rate", SimCamera::kMinFrameRate, SimCamera::kMaxFrameRate);
    return [fps](Context& context) {
        context.camera.setFrameRate(fps);
        context.out.line("fps: " + std::to_string(fps));
        return true;
    };
}

Action parseClock(const Args& args)
{
    args.atMost(1);
    const std::string& text = args.word(0, "a time HH:MM or run");
    // Tested before clockTime, which would refuse the word for its shape.
    if (text == kRunClock) {
        return [](Context& context) {
            context.camera.runClock();
            context.out.line("clock: running");
            return true;
        };
    }
    const auto [hour, minute] = clockTime(args, text);
    // The init-captures make plain copies, as C++17 does not let a lambda capture structured
    // bindings by name. text is copied too, so the action does not depend on args when it runs.
    return [hour = hour, minute = minute, text](Context& context) {
        context.camera.pinClock(hour, minute);
        context.out.line("clock: " + text);
        return true;
    };
}

Action parseWait(const Args& args)
{
    args.atMost(1);
    const int32_t seconds = args.numberIn(0, "seconds", 0, kMaxWaitSeconds);
    return [seconds](Context& context) {
        // A cancelled wait still returns true below: it is reported but does not count as a failed
        // command.
        if (context.camera.wait(seconds))
            context.out.line("wait: " + std::to_string(seconds) + " s");
        else
            context.out.line("wait: cancelled");
        return true;
    };
}

Action parseTrace(const Args& args)
{
    args.atMost(1);
    if (!args.has(0)) {
        return [](Context& context) {
            context.out.line(std::string("trace: ") + (context.camera.isTracing() ? "on" : "off"));
            return true;
        };
    }
    // Just "on" switches the trace on; another word that subcommand() lets through switches it
    // off.
    const bool trace = args.subcommand() == "on";
    return [trace](Context& context) {
        context.camera.setTrace(trace);
        context.out.line(std::string("trace: ") + (trace ? "on" : "off"));
        return true;
    };
}
