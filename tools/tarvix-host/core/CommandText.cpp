// Splitting typed text into commands and checking them.
#include "CommandText.h"

#include <cctype>

#include "BadInput.h"
#include "KeyNames.h"
#include "ShownText.h"
#include "TextReader.h"

namespace {

constexpr char kQuote = '"';
constexpr char kComment = '#';

BadInput unknownCommand(const std::string& word)
{
    return BadInput{"unknown command " + quoted(word), "a command name (help lists them)"};
}

// Whether the next word of a command that takes NAME VALUE pairs goes in a VALUE place: after a
// name; a pair text "(KEY,VALUE)" fills a NAME place and its VALUE place at once.
bool inValuePlace(const TypedCommand& command)
{
    bool value = false;
    for (size_t i = 1; i < command.words.size(); ++i)
        value = !value && !isPairText(command.words[i]);
    return value;
}

// Whether the word goes on as an argument of a NAME VALUE command rather than start a command.
bool continuesPairs(const TypedCommand& command, const std::string& word)
{
    return inValuePlace(command) || findKey(word) != nullptr || findCommand(word) == nullptr;
}

Action checkCommand(const TypedCommand& command, CheckFacts& facts)
{
    const CommandRow* row = findCommand(command.words.front());
    if (row == nullptr)
        throw unknownCommand(command.words.front());
    const Args args(*row, std::vector<std::string>(command.words.begin() + 1, command.words.end()), facts);
    return row->parse(args);
}

} // namespace

std::vector<std::string> splitLine(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        if (line[i] == kComment)
            break;
        std::string word;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
            if (line[i] != kQuote) {
                word += line[i++];
                continue;
            }
            const size_t close = line.find(kQuote, i + 1);
            if (close == std::string::npos)
                throw BadInput{"the quote in " + quoted(line) + " is not closed", "a closing \""};
            word += line.substr(i + 1, close - i - 1);
            i = close + 1;
        }
        words.push_back(word);
    }
    return words;
}

std::vector<TypedCommand> splitArguments(const std::vector<std::string>& words)
{
    std::vector<TypedCommand> commands;
    for (const std::string& word : words) {
        const CommandRow* current = commands.empty() ? nullptr : findCommand(commands.back().words.front());
        const bool subcommand = current != nullptr && commands.back().words.size() == 1 && isSubcommand(*current, word);
        const bool pairWord = current != nullptr && takesValuePairs(*current) && continuesPairs(commands.back(), word);
        if (!subcommand && !pairWord && findCommand(word) != nullptr)
            commands.push_back({{word}, ""});
        else if (commands.empty())
            throw unknownCommand(word);
        else
            commands.back().words.push_back(word);
    }
    return commands;
}

std::vector<TypedCommand> scriptCommands(const std::vector<std::string>& lines)
{
    std::vector<TypedCommand> commands;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        try {
            std::vector<std::string> words = splitLine(lines[i]);
            if (!words.empty())
                commands.push_back({std::move(words), where});
        } catch (BadInput& bad) {
            bad.what = where + bad.what;
            throw;
        }
    }
    return commands;
}

std::vector<Action> checkCommands(const std::vector<TypedCommand>& commands, CheckFacts& facts)
{
    std::vector<Action> actions;
    for (const TypedCommand& command : commands) {
        const size_t checked = facts.valueChecks.size();
        try {
            actions.push_back(checkCommand(command, facts));
            for (size_t i = checked; i < facts.valueChecks.size(); ++i)
                facts.valueChecks[i].where = command.where;
        } catch (BadInput& bad) {
            bad.what = command.where + bad.what;
            throw;
        }
    }
    return actions;
}
