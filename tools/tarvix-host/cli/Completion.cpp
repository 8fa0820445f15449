// Completion candidates from the command table and the key-command table.
#include "Completion.h"

#include <sstream>

#include "Commands.h"
#include "KeyNames.h"

namespace {

void addMatching(std::vector<std::string>& found, const std::string& word, const std::string& prefix)
{
    if (word.rfind(prefix, 0) == 0)
        found.push_back(word);
}

std::vector<std::string> wordsBefore(const std::string& line, size_t start)
{
    std::istringstream stream(line.substr(0, start));
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

} // namespace

std::vector<std::string> completions(const std::string& line, size_t start, const std::string& prefix)
{
    const std::vector<std::string> before = wordsBefore(line, start);
    std::vector<std::string> found;
    const CommandRow* row = before.empty() ? nullptr : findCommand(before.front());
    if (before.empty() || (row != nullptr && std::string(row->subcommands) == kAnyCommand)) {
        for (const CommandRow& command : commandRows())
            addMatching(found, command.name, prefix);
        return found;
    }
    if (row == nullptr)
        return found;
    if (before.size() == 1 && *row->subcommands) {
        std::istringstream words(row->subcommands);
        for (std::string word; words >> word;)
            addMatching(found, word, prefix);
        return found;
    }
    for (const KeyRow& key : keyRows())
        addMatching(found, keyName(key.key), prefix);
    return found;
}
