// The one strict reader of the host interface's texts: pair texts "(KEY,VALUE)...", id lists
// "(KEY,...)", and the numbers of arguments, request bodies and ONVIF fields. The command line,
// scripts, the prompt, the settings page's interface and ONVIF all read them here, so one rule
// holds everywhere; the writers make the forms the library reads.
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

// Why the key is not one of the key-command table; nothing when it is.
std::optional<std::string> keyProblem(u32 key);

// A whole decimal text with an optional sign that fits 32 bits; false (value untouched) otherwise.
bool parseInt(const std::string& text, int32_t& value);
// The whole text as a decimal number within low..high; nothing otherwise.
std::optional<int32_t> numberIn(const std::string& text, int32_t low, int32_t high);
// The whole text as a finite decimal number ("69.6", "-6", "1e3"); nothing otherwise.
std::optional<double> readReal(const std::string& text);

// "(34,60)(2337,50)": what setParameters reads.
std::string writePairText(const std::vector<KeyVal>& pairs);
// "(34,2337)": what getParameters reads; "" for no keys.
std::string writeIdList(const std::vector<u32>& keys);
