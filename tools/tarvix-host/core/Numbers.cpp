// Decimal argument texts: the whole text must be the number.
#include "Numbers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

bool parseInt(const std::string& text, int32_t& value)
{
    // strtoll would skip leading blanks; an argument is the number and nothing else.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+'))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}
