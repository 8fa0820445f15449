// Completion candidates from the command table, the key-command table and the settings document.
#include "Completion.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "Commands.h"
#include "KeyNames.h"
#include "SettingsDocument.h"
#include "TextReader.h"

namespace {

// Works out what may follow the words typed so far. completions looks up the command named by the
// first word and then tries, in this order, command names, options, subcommand words, NAME VALUE
// pairs and key names; the first kind that fits decides. Settings come from the document passed
// in, and without one just the key table is used.
constexpr char kOptionLead[] = "--";

// rfind from position 0 can match just at the start, so the rest of the word is not searched. An
// empty prefix matches every word.
bool startsWith(const std::string& word, const std::string& prefix) { return word.rfind(prefix, 0) == 0; }

bool startsWithIgnoringCase(const std::string& word, const std::string& prefix)
{
    // The length is tested first because std::equal reads as many characters from word as prefix
    // has. The unsigned char parameters keep std::tolower defined for bytes above 127.
    return prefix.size() <= word.size() &&
           std::equal(prefix.begin(), prefix.end(), word.begin(), [](unsigned char a, unsigned char b) {
               return std::tolower(a) == std::tolower(b);
           });
}

void addMatching(std::vector<std::string>& found, const std::string& word, const std::string& prefix)
{
    if (startsWith(word, prefix))
        found.push_back(word);
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

void addCommands(std::vector<std::string>& found, const std::string& prefix)
{
    for (const CommandRow& command : commandRows())
        addMatching(found, command.name, prefix);
}

// The options the row's usage names: "[--port N]" offers --port.
void addOptions(std::vector<std::string>& found, const CommandRow& row, const std::string& prefix)
{
    for (std::string word : wordsOf(row.arguments)) {
        // "[--port" loses its bracket and becomes "--port". A word made of brackets alone is
        // erased whole, as find_first_not_of then gives npos.
        word.erase(0, word.find_first_not_of("[("));
        // Cuts at the first closing or separating sign, so "--port]" and "--port=N" both give
        // "--port".
        word = word.substr(0, word.find_first_of("=])|"));
        if (startsWith(word, kOptionLead))
            addMatching(found, word, prefix);
    }
}

void addKeys(std::vector<std::string>& found, const std::string& prefix, const SettingsDocument* document)
{
    // Without a document it is unknown which keys are shown, so the whole key table is offered, by
    // name and without aliases.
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

// A label's first word when it alone picks the label, so that one word is typed: "Sodium" for
// "Sodium lamp".
std::string typedLabel(const Setting& setting, const MenuItem& item)
{
    // A label without a blank gives npos here, so first is the whole label and needs no comparison
    // with the others.
    const std::string first = item.label.substr(0, item.label.find(' '));
    if (first == item.label)
        return first;
    for (const MenuItem& other : setting.items)
        if (&other != &item && startsWithIgnoringCase(other.label, first))
            return "";
    return first;
}

Completed valuesOf(const Setting& setting, const std::string& prefix)
{
    Completed completed;
    for (const MenuItem& item : setting.items) {
        addMatching(completed.candidates, std::to_string(item.index), prefix);
        const std::string label = typedLabel(setting, item);
        // A first word that reads as a number, such as "50" of "50 Hz", is left out since it would
        // be mistaken for a value. Case is ignored and the label's own spelling offered: "so"
        // gives "Sodium".
        if (!label.empty() && !looksLikeNumber(label) && startsWithIgnoringCase(label, prefix))
            completed.candidates.push_back(label);
    }
    if (setting.items.empty() && setting.kind == "switch") {
        addMatching(completed.candidates, "0", prefix);
        addMatching(completed.candidates, "1", prefix);
    }
    // A range is told just when no candidate is left and both limits are known.
    if (completed.candidates.empty() && setting.min && setting.max)
        completed.hint = keyName(setting.key) + " takes " + std::to_string(*setting.min) + " to " +
                         std::to_string(*setting.max) + (setting.label.empty() ? "" : " (" + setting.label + ")");
    return completed;
}

// Whether the word after these words of a NAME VALUE command is a VALUE: the words after the
// command alternate, a pair text standing alone.
bool valuePlace(const std::vector<std::string>& before)
{
    bool value = false;
    for (size_t i = 1; i < before.size(); ++i)
        value = !value && !isPairText(before[i]);
    return value;
}

Completed pairCompletions(const std::vector<std::string>& before, const std::string& prefix,
                          const SettingsDocument* document)
{
    Completed completed;
    if (valuePlace(before)) {
        // valuePlace is true just after a name, so before has at least two words and its last is
        // the key.
        const KeyRow* key = findKey(before.back());
        const Setting* setting = document != nullptr && key != nullptr ? document->find(key->key) : nullptr;
        return setting != nullptr ? valuesOf(*setting, prefix) : completed;
    }
    addKeys(completed.candidates, prefix, document);
    addCommands(completed.candidates, prefix);
    return completed;
}

} // namespace

Completed completions(const std::string& line, size_t start, const std::string& prefix,
                      const SettingsDocument* document)
{
    const std::vector<std::string> before = wordsOf(line.substr(0, start));
    Completed completed;
    const CommandRow* row = before.empty() ? nullptr : findCommand(before.front());
    // An empty line has no row either, so it is tested by before; a null row with words before it
    // means an unknown command, which gets no candidates.
    if (before.empty() || (row != nullptr && std::string(row->subcommands) == kAnyCommand)) {
        addCommands(completed.candidates, prefix);
        return completed;
    }
    if (row == nullptr)
        return completed;
    // A single "-" does not start with "--" yet, but is enough to ask for the options. This comes
    // before the subcommand words, so options are offered at any place after the name.
    if (startsWith(prefix, kOptionLead) || prefix == "-") {
        addOptions(completed.candidates, *row, prefix);
        return completed;
    }
    // The subcommand words belong right after the name; from the next word on, the cases below
    // apply.
    if (before.size() == 1 && *row->subcommands) {
        for (const std::string& word : wordsOf(row->subcommands))
            addMatching(completed.candidates, word, prefix);
        return completed;
    }
    if (takesValuePairs(*row))
        return pairCompletions(before, prefix, document);
    addKeys(completed.candidates, prefix, document);
    return completed;
}
