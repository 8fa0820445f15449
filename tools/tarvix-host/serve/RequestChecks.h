// Checks of what a request brings, made before anything reaches the controller.
#pragma once

#include <optional>
#include <string>

#include "ISensorController.h"

// Why the text is not a pair text "(KEY,VALUE)..." of table keys and 32-bit values, nothing
// after the last pair; nothing when it is one.
std::optional<std::string> pairTextProblem(const std::string& text);

// Why the text is not an id list "(KEY,...)" of table keys, split by the library's own rule;
// nothing when it is one.
std::optional<std::string> idListProblem(ISensorController& sensor, const std::string& text);

// The whole text as a decimal number within low..high; nothing otherwise.
std::optional<int32_t> numberIn(const std::string& text, int32_t low, int32_t high);

// Outside text fit for a log line or a message: control bytes shown as '?', long texts cut.
std::string printable(const std::string& text);
