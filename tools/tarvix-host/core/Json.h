// The JSON texts the program writes for scripts and for the page, on nlohmann's encoder: objects
// keep their members in the order they were set.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;

// value as compact JSON text. Bytes of a string that are not UTF-8 (from a file or a client)
// become U+FFFD: a text that is not UTF-8 is written, never refused.
std::string jsonText(const Json& value);

// A result line "label: rest" as {"command":"label","text":"rest"}, with the channel when it
// is not 0; a line of another form as {"text":"line"}.
Json resultLineJson(const std::string& line, int channel = 0);
