// Fuzz target: the id list reader of the host interface.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ISensorController.h"

namespace {

constexpr char kOpen = '(';
constexpr char kClose = ')';
constexpr char kSeparator = ',';
// The first ")" leaves room for at least one character after the "(".
constexpr size_t kFirstClose = 2;

bool isAcceptable(const std::string& text)
{
    const size_t close = text.find(kClose);
    return !text.empty() && text.front() == kOpen && close == text.size() - 1 && close >= kFirstClose;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : std::string(1, kSeparator)) + items[i];
    return text;
}

} // namespace

// Input: the id list text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One controller for the whole run: the reader is a member but touches no state.
    static ISensorController controller;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> items;
    const bool accepted = controller.parseSensorParameter(text, items);
    fuzz::require(accepted == isAcceptable(text), "one flat parenthesised list is accepted, nothing else");
    if (accepted)
        fuzz::require(joined(items) == text.substr(1, text.size() - 2), "the items are the list's pieces in order");
    else
        fuzz::require(items.empty(), "a refused list gives no items");
    return 0;
}
