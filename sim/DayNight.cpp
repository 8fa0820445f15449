// The day/night decision: Day and Night force the state, Timed follows the clock, Auto follows
// the meter's reading with two thresholds, a margin set by the sensitivity and a delay.
#include "DayNight.h"

#include <algorithm>
#include <iterator>

namespace daynight {

namespace {

constexpr u32 kCmdMode = 144;
constexpr u32 kCmdDayToNight = 145;
constexpr u32 kCmdNightToDay = 146;
constexpr u32 kCmdDelay = 147;
constexpr u32 kCmdNightFromHour = 149;
constexpr u32 kCmdNightFromMinute = 150;
constexpr u32 kCmdDayFromHour = 151;
constexpr u32 kCmdDayFromMinute = 152;
constexpr u32 kCmdSensitivity = 154;
constexpr u32 kCmdInfraredSwitch = 160;
constexpr u32 kCmdInfraredMode = 161;
constexpr u32 kCmdInfraredSmartNear = 162;
constexpr u32 kCmdInfraredManualNear = 163;

constexpr int32_t kInfraredManual = 1; // 161: 0 smart, 1 manual
constexpr int32_t kLightMin = 0;       // the meter reads percent of its range
constexpr int32_t kLightMax = 100;
constexpr int32_t kDelayMin = 1;       // a delay of 0 would switch on the first second, as 1 does
constexpr int32_t kMinutesPerHour = 60;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kMinutesPerDay = 24 * kMinutesPerHour;
constexpr int32_t kPercent = 100;

// How much of the near infrared lamp's strength comes back into the meter at night: the share a
// wall or a web close to the lens reflects in the simulated scene.
constexpr int32_t kInfraredReflectionPercent = 60;

// How far past a threshold a reading must lie to count, by sensitivity (low, medium, high): a
// more sensitive camera reacts to a smaller excursion.
constexpr int32_t kMarginBySensitivity[] = {6, 3, 0};

// Held values read into settings: the command, and where its value goes.
struct Field {
    u32 cmd;
    int32_t Settings::*member;
};
constexpr Field kFields[] = {
    {kCmdDayToNight, &Settings::dayToNight},
    {kCmdNightToDay, &Settings::nightToDay},
    {kCmdDelay, &Settings::delaySeconds},
    {kCmdSensitivity, &Settings::sensitivity},
};

int32_t heldOr(const std::map<u32, int32_t>& held, u32 cmd, int32_t fallback)
{
    const auto found = held.find(cmd);
    return found == held.end() ? fallback : found->second;
}

int32_t margin(int32_t sensitivity)
{
    const int32_t last = static_cast<int32_t>(std::size(kMarginBySensitivity)) - 1;
    return kMarginBySensitivity[std::clamp(sensitivity, 0, last)];
}

int32_t minuteOfDay(int32_t hour, int32_t minute)
{
    return std::clamp(hour * kMinutesPerHour + minute, 0, kMinutesPerDay - 1);
}

// Night from nightFrom up to dayFrom, across midnight when nightFrom is the later one; equal
// times give no night.
bool timedNight(const Settings& settings, int32_t secondOfDay)
{
    const int32_t now = secondOfDay / kSecondsPerMinute;
    const int32_t from = settings.nightFromMinute;
    const int32_t until = settings.dayFromMinute;
    if (from <= until)
        return from <= now && now < until;
    return now >= from || now < until;
}

Change changedTo(State& state, bool night, Cause cause)
{
    state.night = night;
    state.pastSeconds = 0;
    Change change;
    change.changed = true;
    change.night = night;
    change.cause = cause;
    return change;
}

// Auto: the threshold that would switch from the current state, and whether the reading is past it.
struct Crossing {
    bool past;
    int32_t threshold;
};

Crossing crossing(const Settings& settings, const State& state, int32_t meter)
{
    const int32_t m = margin(settings.sensitivity);
    if (state.night) {
        const int32_t threshold = settings.nightToDay + m;
        return {meter > threshold, threshold};
    }
    const int32_t threshold = settings.dayToNight - m;
    return {meter < threshold, threshold};
}

Change autoStep(const Settings& settings, State& state, int32_t light, int32_t heldFor)
{
    const int32_t meter = reading(settings, light, state.night);
    const Crossing past = crossing(settings, state, meter);
    if (!past.past) {
        state.pastSeconds = 0;
        return {};
    }
    const int32_t delay = std::max(settings.delaySeconds, kDelayMin);
    state.pastSeconds = std::min(state.pastSeconds + heldFor, delay);
    if (state.pastSeconds < delay)
        return {};
    Change change = changedTo(state, !state.night, state.night ? Cause::Bright : Cause::Dark);
    change.reading = meter;
    change.threshold = past.threshold;
    return change;
}

} // namespace

Settings settingsFrom(const std::map<u32, int32_t>& held)
{
    Settings settings;
    settings.mode = static_cast<Mode>(heldOr(held, kCmdMode, static_cast<int32_t>(settings.mode)));
    for (const Field& field : kFields)
        settings.*field.member = heldOr(held, field.cmd, settings.*field.member);
    const Settings factory;
    settings.nightFromMinute = minuteOfDay(heldOr(held, kCmdNightFromHour, factory.nightFromMinute / kMinutesPerHour),
                                           heldOr(held, kCmdNightFromMinute, 0));
    settings.dayFromMinute = minuteOfDay(heldOr(held, kCmdDayFromHour, factory.dayFromMinute / kMinutesPerHour),
                                         heldOr(held, kCmdDayFromMinute, 0));
    settings.infraredOn = heldOr(held, kCmdInfraredSwitch, settings.infraredOn ? 1 : 0) != 0;
    const bool manual = heldOr(held, kCmdInfraredMode, 0) == kInfraredManual;
    settings.infraredStrength =
        heldOr(held, manual ? kCmdInfraredManualNear : kCmdInfraredSmartNear, settings.infraredStrength);
    return settings;
}

int32_t reading(const Settings& settings, int32_t light, bool night)
{
    int32_t meter = std::clamp(light, kLightMin, kLightMax);
    if (night && settings.infraredOn)
        meter += std::clamp(settings.infraredStrength, kLightMin, kLightMax) * kInfraredReflectionPercent / kPercent;
    return std::min(meter, kLightMax);
}

bool stateFor(const Settings& settings, const State& state, int32_t secondOfDay)
{
    switch (settings.mode) {
    case Mode::Day:
        return false;
    case Mode::Night:
        return true;
    case Mode::Timed:
        return timedNight(settings, secondOfDay);
    default:
        return state.night;
    }
}

Change step(const Settings& settings, State& state, int32_t light, int32_t secondOfDay)
{
    if (settings.mode == Mode::Auto)
        return autoStep(settings, state, light, 1);
    const bool night = stateFor(settings, state, secondOfDay);
    if (night == state.night)
        return {};
    return changedTo(state, night, settings.mode == Mode::Timed ? Cause::Timed : Cause::Mode);
}

Change settle(const Settings& settings, State& state, int32_t light, int32_t secondOfDay)
{
    if (settings.mode == Mode::Auto)
        return autoStep(settings, state, light, std::max(settings.delaySeconds, kDelayMin));
    return step(settings, state, light, secondOfDay);
}

} // namespace daynight
