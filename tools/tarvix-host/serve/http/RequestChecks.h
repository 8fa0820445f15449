// Checks of what a request brings, made before anything reaches the controller.
#pragma once

#include <optional>
#include <string>

#include "PairText.h"
#include "ShownText.h"

// The whole text as a decimal number within low..high; nothing otherwise.
std::optional<int32_t> numberIn(const std::string& text, int32_t low, int32_t high);
