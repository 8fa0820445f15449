// Cutting and cleaning outside text for messages.
#include "ShownText.h"

#include <algorithm>

namespace {

constexpr size_t kMaxShownChars = 80;
constexpr char kCutMark[] = "...";
constexpr unsigned char kDeleteByte = 0x7f;

} // namespace

std::string printable(const std::string& text)
{
    // The limit counts bytes, so a cut text is 83 long with its mark.
    std::string shown = text.size() > kMaxShownChars ? text.substr(0, kMaxShownChars) + kCutMark : text;
    // Taking the byte as unsigned keeps UTF-8 bytes from 0x80 up, which could otherwise compare as
    // negative and become '?'.
    std::replace_if(
        shown.begin(), shown.end(), [](unsigned char c) { return c < ' ' || c == kDeleteByte; }, '?');
    return shown;
}

std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }
