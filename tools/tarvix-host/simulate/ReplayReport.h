// A replayed day as the program prints it: the timeline and the summary, or one JSON object.
#pragma once

#include <string>

#include "DayReplay.h"

class Output;

struct ReplayHeading {
    std::string curve;
    int32_t startSecond;
    int32_t hours;
    bool tagged; // more than one channel: events name theirs
};

void printReplay(Output& out, const ReplayHeading& heading, const ReplayResult& result);
