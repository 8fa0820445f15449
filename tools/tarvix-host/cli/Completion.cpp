// Completion candidates from the command table and the key-command table.
#include "Completion.h"

#include <sstream>

#include "Commands.h"
#include "KeyNames.h"
#include "SettingsDocument.h"
#include "TextReader.h"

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

void addKeys(std::vector<std::string>& found, const std::string& prefix, const SettingsDocument* document)
{
    if (document == nullptr) {
        for (const KeyRow& key : keyRows())
            addMatching(found, keyName(key.key), prefix);
        return;
    }
    for (const Setting& setting : document->settings()) {
        addMatching(found, keyName(setting.key), prefix);
        const std::string alias = keyAlias(setting.key);
        if (!alias.empty())
            addMatching(found, alias, prefix);
    }
}

void addValues(std::vector<std::string>& found, const std::string& prefix, const Setting& setting)
{
    for (const MenuItem& item : setting.items) {
        addMatching(found, std::to_string(item.index), prefix);
        // A label of more than one word is typed in quotes; its first word is a prefix of it.
        addMatching(found, item.label.substr(0, item.label.find(' ')), prefix);
    }
    if (setting.kind == "switch") {
        addMatching(found, "0", prefix);
        addMatching(found, "1", prefix);
    }
}

// Whether the word after these words of a NAME VALUE command is a VALUE.
bool valuePlace(const std::vector<std::string>& before)
{
    bool value = false;
    for (size_t i = 1; i < before.size(); ++i)
        value = !value && !isPairText(before[i]);
    return value;
}

} // namespace

std::vector<std::string> completions(const std::string& line, size_t start, const std::string& prefix,
                                     const SettingsDocument* document)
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
    if (takesValuePairs(*row)) {
        const KeyRow* key = findKey(before.back());
        const Setting* setting = document != nullptr && key != nullptr ? document->find(key->key) : nullptr;
        if (valuePlace(before)) {
            if (setting != nullptr)
                addValues(found, prefix, *setting);
            return found;
        }
        addKeys(found, prefix, document);
        for (const CommandRow& command : commandRows())
            addMatching(found, command.name, prefix);
        return found;
    }
    addKeys(found, prefix, document);
    return found;
}
