// Tuning files: every user scheme and the parameter mode as readable text,
//   mode = 0
//   [scheme 0]
//   brightness = 60  # 34
// written by export, read whole and checked by import before anything changes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ISensorController.h"

struct TunedScheme {
    int32_t index;
    std::vector<KeyVal> values;
    std::vector<size_t> lines; // the file's line number of each value
};

struct TuningFile {
    std::optional<int32_t> mode;
    std::vector<TunedScheme> schemes;
};

// The text of a tuning file; schemes[i].lines is not used.
std::string tuningText(const TuningFile& tuning);

// Reads the text; schemeSum: the number of user schemes. Throws BadInput naming the line of the
// first line out of place.
TuningFile readTuning(const std::string& text, const std::string& file, u32 schemeSum);
