// Lookups, usage and the help list, derived from the program's one command table.
#include "Commands.h"

#include <algorithm>
#include <sstream>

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

std::string usageOf(const CommandRow& row)
{
    return *row.arguments ? std::string(row.name) + " " + row.arguments : std::string(row.name);
}

std::string commandList()
{
    size_t width = 0;
    for (const CommandRow& row : commandRows())
        width = std::max(width, usageOf(row).size());
    std::string list;
    for (const CommandRow& row : commandRows()) {
        const std::string usage = usageOf(row);
        list += "  " + usage + std::string(width - usage.size() + 2, ' ') + row.help + "\n";
    }
    return list;
}
