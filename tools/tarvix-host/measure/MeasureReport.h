// A measurement as the program's results: lines of text, or the members of its JSON object,
// each figure with its change from the measurement before (none: the first measurement).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FrameMeasures.h"
#include "Json.h"

// The patches the colour line names as the worst.
constexpr size_t kWorstShown = 3;

// "measure: ..." lines, one a figure.
std::vector<std::string> measureLines(const Measurement& now, const std::optional<Measurement>& before);
// colour, noise, tone, sharpness and change (null for the first measurement); a figure that is
// not finite (the SNR of a flat patch) is null.
Json measureJson(const Measurement& now, const std::optional<Measurement>& before);
// colour, noise, tone and sharpness of a measurement, or of a change between two; a figure that
// is not finite is null.
Json figuresJson(const Measurement& figures);
