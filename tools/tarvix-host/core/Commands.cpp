// Lookups, usage and the help list, derived from the program's one command table.
#include "Commands.h"

#include <algorithm>
#include <sstream>

namespace {

// The commands whose arguments are NAME VALUE pairs.
constexpr const char* kValuePairCommands[] = {"set"};

} // namespace

const CommandRow* findCommand(const std::string& name)
{
    const auto row = std::find_if(commandRows().begin(), commandRows().end(),
                                  [&name](const CommandRow& r) { return name == r.name; });
    return row == commandRows().end() ? nullptr : &*row;
}

bool isSubcommand(const CommandRow& row, const std::string& word)
{
    if (std::string(row.subcommands) == kAnyCommand)
        return findCommand(word) != nullptr;
    std::istringstream words(row.subcommands);
    std::string candidate;
    while (words >> candidate) {
        if (candidate == word)
            return true;
    }
    return false;
}

bool takesValuePairs(const CommandRow& row)
{
    return std::any_of(std::begin(kValuePairCommands), std::end(kValuePairCommands),
                       [&row](const char* name) { return std::string(name) == row.name; });
}

std::string usageOf(const CommandRow& row)
{
    return *row.arguments ? std::string(row.name) + " " + row.arguments : std::string(row.name);
}

std::string helpOf(const CommandRow& row) { return row.saves ? std::string(row.help) + kSavesMark : row.help; }
