// The simulated processor's day/night decision: what command 153 answers, from the scene's
// light, the clock and the day/night values the processor holds.
#pragma once

#include <cstdint>
#include <map>

#include "ia_ioctrl.h"

namespace daynight {

// The values of command 144.
enum class Mode : int32_t { Auto = 0, Day = 1, Night = 2, Timed = 3 };

// What the decision reads from the processor's held values.
struct Settings {
    Mode mode = Mode::Auto;
    int32_t dayToNight = 20;   // 145: below it the scene is dark
    int32_t nightToDay = 60;   // 146: above it the scene is bright
    int32_t delaySeconds = 5;  // 147: how long a reading must stay past a threshold
    int32_t sensitivity = 1;   // 154: 0 low, 1 medium, 2 high
    int32_t nightFromMinute = 18 * 60; // 149, 150 as minutes of the day
    int32_t dayFromMinute = 6 * 60;    // 151, 152 as minutes of the day
    bool infraredOn = true;    // 160
    int32_t infraredStrength = 50; // 163 (manual) or 162 (smart), the near lamp's
};

// Settings from held values by command; a value never applied keeps the factory default.
Settings settingsFrom(const std::map<u32, int32_t>& held);

// Why the state changed.
enum class Cause { None, Mode, Timed, Dark, Bright };

struct State {
    bool night = false;
    int32_t pastSeconds = 0; // how long the reading has stayed past the threshold that would switch
};

struct Change {
    bool changed = false;
    bool night = false;
    Cause cause = Cause::None;
    int32_t reading = 0;   // the meter's reading that decided (Auto)
    int32_t threshold = 0; // the threshold it passed, sensitivity margin included (Auto)
};

// The exposure meter's reading: the scene's light, plus the infrared light's reflection while
// the camera is at night with its infrared light on; 0 to 100.
int32_t reading(const Settings& settings, int32_t light, bool night);

// The state for the mode at this time of day; Auto keeps the state it is in.
bool stateFor(const Settings& settings, const State& state, int32_t secondOfDay);

// One second of the scene: the decision of every mode, Auto with its delay.
Change step(const Settings& settings, State& state, int32_t light, int32_t secondOfDay);

// A light set by hand: decided at once, as if it had been held for the delay.
Change settle(const Settings& settings, State& state, int32_t light, int32_t secondOfDay);

} // namespace daynight
