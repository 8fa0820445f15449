// Tuning files: every user scheme and the parameter mode as readable text, between a format
// line and an end marker, so that a file cut short is told from a whole one:
//   # tarvix-host tuning file, format 2
//   mode = 0
//   [scheme 0]
//   brightness = 60  # 34
//   # end of the tuning file
// written by export, read whole and checked by import before anything changes. Files of the
// first format (exports before the format line) have neither and are still read.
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
    // Read from a file of the first format, which cannot be checked for being cut short.
    bool unchecked = false;
};

// The text of a tuning file; schemes[i].lines is not used.
std::string tuningText(const TuningFile& tuning);

// Reads the text for the command that leads its messages; schemeSum: the number of user schemes.
// Throws BadInput naming the line of the first line out of place, or telling that a file of the
// current format lacks its end marker.
TuningFile readTuning(const std::string& command, const std::string& text, const std::string& file, u32 schemeSum);
