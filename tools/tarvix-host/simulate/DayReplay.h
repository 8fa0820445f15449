// A replayed day: the run's controllers on the simulated clock, the scene's light from a curve,
// and every day/night change of the processor and scheme switch of the worker with its cause.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "LightCurve.h"

class ISensorController;

// A controller to replay on, and the camera channel it runs (its processor channel is one less).
struct ReplayChannel {
    ISensorController& sensor;
    int number;
};

struct ReplayEvent {
    int32_t second;  // of the replay's day, from the start of the replay
    int channel;     // camera channel
    bool dayNight;   // a day/night change of the processor, else a scheme switch of the worker
    std::string to;  // "day", "night", or the scheme's number
    std::string cause;
};

struct ReplayPlan {
    const LightCurve& curve;
    int32_t startSecond; // of the day
    int32_t seconds;
};

struct ReplayResult {
    // The state each channel starts in, by camera channel ("night, light 3 %, scheme 1").
    std::vector<std::pair<int, std::string>> start;
    std::vector<ReplayEvent> events;
    int switches = 0;          // day/night changes, every channel
    int64_t nightSeconds = 0;  // summed over the channels
    int64_t daySeconds = 0;
    int32_t shortestStay = -1; // seconds between two changes of one channel; -1 without two
    bool completed = true;     // false when a worker did not end its cycle (a hang)
    // The first channel's light at the start of each minute, for a chart of the replay.
    std::vector<int32_t> lightByMinute;
};

// Replays the plan on running controllers (their workers started), whose processor channels
// follow the curve. The simulated clock runs from the plan's start and is off again at the end.
ReplayResult replayDay(const std::vector<ReplayChannel>& channels, const ReplayPlan& plan);

// "HH:MM:SS" of a second of the day (taken round midnight).
std::string clockText(int64_t secondOfDay);
