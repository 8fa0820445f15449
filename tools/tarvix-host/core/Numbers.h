// Strict number texts of tarvix-host's arguments.
#pragma once

#include <cstdint>
#include <string>

// A whole decimal text with an optional sign that fits 32 bits; false (value untouched) otherwise.
bool parseInt(const std::string& text, int32_t& value);
