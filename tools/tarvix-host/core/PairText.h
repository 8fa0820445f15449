// The two text forms of the host interface, read strictly: pair texts "(KEY,VALUE)..." and id
// lists "(KEY,...)". The command line, scripts, the prompt and the settings page's interface all
// read them here, so one rule holds everywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ISensorController.h"

// More than any page or script sends at once; keeps one request's hold on the controller short.
constexpr size_t kMaxPairTextItems = 512;

// What a text holds: the items read, or why it is not of its form.
struct PairText {
    std::vector<KeyVal> pairs;
    std::optional<std::string> problem;
};

struct IdList {
    std::vector<u32> keys;
    std::optional<std::string> problem;
};

// Pairs of key-command table keys and 32-bit values, nothing before, between or after them.
PairText readPairText(const std::string& text);
// Table keys, split by the library's own rule (its parseSensorParameter), each a plain number.
IdList readIdList(ISensorController& sensor, const std::string& text);

// Why the text is not an id list; nothing when it is one.
std::optional<std::string> idListProblem(ISensorController& sensor, const std::string& text);
