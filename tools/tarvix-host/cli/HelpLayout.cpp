// Word wrapping of the usage's paragraphs and lists for --help.
#include "HelpLayout.h"

#include <algorithm>
#include <sstream>
#include <sys/ioctl.h>
#include <unistd.h>

#include "Commands.h"

namespace {

constexpr size_t kCommandIndent = 2;
// The help column: after the usages up to this long; longer ones stand on a line of their own.
constexpr size_t kMaxCommandColumn = 26;
constexpr size_t kColumnGap = 2;
// Narrower terminals get lines this wide all the same, rather than a word a line.
constexpr size_t kMinWidth = 40;
// Further lines of a term too long for one line stand this much deeper than its first.
constexpr size_t kTermHangingIndent = 4;

// A term on lines of its own, within width.
std::string termLines(const std::string& term, size_t indent, size_t width)
{
    return wrapped(term, indent + kTermHangingIndent, width).substr(kTermHangingIndent);
}

} // namespace

std::string wrapped(const std::string& text, size_t indent, size_t width)
{
    std::istringstream words(text);
    const std::string lead(indent, ' ');
    std::string result;
    std::string line;
    for (std::string word; words >> word;) {
        if (!line.empty() && lead.size() + line.size() + 1 + word.size() > width) {
            result += lead + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return line.empty() ? result : result + lead + line + "\n";
}

std::string itemList(const std::vector<UsageItem>& items, size_t indent, size_t column, size_t width)
{
    std::string list;
    for (const UsageItem& item : items) {
        std::string head = std::string(indent, ' ') + item.term;
        const std::string body = wrapped(item.text, column, width);
        if (head.size() > width)
            list += termLines(item.term, indent, width) + body;
        else if (head.size() + 1 > column)
            list += head + "\n" + body;
        else
            list += head + std::string(column - head.size(), ' ') + body.substr(column);
    }
    return list;
}

size_t terminalWidth()
{
    struct winsize size {};
    if (!::isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return kDefaultWidth;
    return std::max<size_t>(size.ws_col, kMinWidth);
}

std::string commandList(size_t width)
{
    std::vector<std::string> usages;
    size_t column = 0;
    for (const CommandRow& row : commandRows()) {
        usages.push_back(usageOf(row));
        const size_t reach = kCommandIndent + usages.back().size() + kColumnGap;
        if (reach <= kMaxCommandColumn)
            column = std::max(column, reach);
    }
    std::vector<std::string> helps;
    for (const CommandRow& row : commandRows())
        helps.push_back(helpOf(row));
    std::vector<UsageItem> items;
    for (size_t i = 0; i < usages.size(); ++i)
        items.push_back({usages[i].c_str(), helps[i].c_str()});
    return itemList(items, kCommandIndent, column, width);
}
