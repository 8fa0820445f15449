// Writing JSON texts and result-line objects.
#include "Json.h"

#include <nlohmann/json.hpp>

namespace {

constexpr char kLabelEnd[] = ": ";
// dump's indent for one line with no spaces.
constexpr int kCompact = -1;
constexpr char kNoIndent = ' ';
// Non-ASCII UTF-8 goes out as it is, not as \u escapes.
constexpr bool kAsciiOnly = false;

} // namespace

std::string jsonText(const Json& value)
{
    return value.dump(kCompact, kNoIndent, kAsciiOnly, Json::error_handler_t::replace);
}

Json resultLineJson(const std::string& line, int channel)
{
    Json object = Json::object();
    const size_t end = line.find(kLabelEnd);
    const bool labelled = end != std::string::npos && end > 0 && line.find(' ') >= end;
    if (labelled)
        object["command"] = line.substr(0, end);
    if (channel != 0)
        object["channel"] = channel;
    object["text"] = labelled ? line.substr(end + sizeof(kLabelEnd) - 1) : line;
    return object;
}
