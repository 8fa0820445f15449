// Host text splitting.
#include "StringHandler.h"

void StringHandler::split(const std::string& text, std::vector<std::string>& pieces, const std::string& separator)
{
    if (separator.empty()) {
        pieces.push_back(text);
        return;
    }
    size_t start = 0;
    for (size_t found = text.find(separator); found != std::string::npos; found = text.find(separator, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    // Also runs when text ends in a separator: "a," leaves start at 2, the text's size, where
    // substr gives an empty piece instead of throwing.
    pieces.push_back(text.substr(start));
}
