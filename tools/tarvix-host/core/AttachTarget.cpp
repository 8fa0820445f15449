// Finding a call's device root from its options, as parseOptions reads them.
#include "AttachTarget.h"

#include <algorithm>
#include <iterator>

#include "HostHome.h"
#include "OptionNames.h"

namespace {

template <size_t N>
bool isOneOf(const char* const (&names)[N], const std::string& name)
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool isOption(const std::string& argument) { return argument.size() > 1 && argument.front() == '-'; }

bool attaches(const std::vector<std::string>& words)
{
    return !words.empty() && words.front() != kTourWord && words.front() != kInitRootWord &&
           std::find(words.begin(), words.end(), kServeWord) == words.end();
}

} // namespace

std::optional<std::string> callRootOf(const std::vector<std::string>& arguments)
{
    std::optional<std::string> root;
    size_t i = 0;
    for (; i < arguments.size() && isOption(arguments[i]); ++i) {
        const std::string& argument = arguments[i];
        const size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        if (equals == std::string::npos && isOneOf(kAnsweringOptions, option))
            return std::nullopt;
        // Flags, and options the reader refuses, leave the root as it is.
        if (!isOneOf(kValuedOptions, option))
            continue;
        if (equals == std::string::npos && i + 1 == arguments.size())
            return std::nullopt;
        const std::string value = equals == std::string::npos ? arguments[++i] : argument.substr(equals + 1);
        if (option == kRootOption)
            root = value;
    }
    if (!attaches({arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end()}))
        return std::nullopt;
    if (root)
        return root->empty() ? std::nullopt : root;
    const std::optional<std::filesystem::path> dir = defaultRootDir();
    return dir ? std::optional<std::string>(dir->string()) : std::nullopt;
}
