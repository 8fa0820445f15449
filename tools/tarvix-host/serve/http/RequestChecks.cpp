// Strict shapes of numbers in request bodies and queries.
#include "RequestChecks.h"

#include "Numbers.h"

std::optional<int32_t> numberIn(const std::string& text, int32_t low, int32_t high)
{
    int32_t value = 0;
    if (!parseInt(text, value) || value < low || value > high)
        return std::nullopt;
    return value;
}
