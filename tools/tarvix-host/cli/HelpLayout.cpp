// Word wrapping of the usage's paragraphs and lists for --help.
#include "HelpLayout.h"

#include <sstream>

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
        if (head.size() + 1 > column)
            list += head + "\n" + body;
        else
            list += head + std::string(column - head.size(), ' ') + body.substr(column);
    }
    return list;
}
