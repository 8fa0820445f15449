// Writing JSON texts and result-line objects.
#include "Json.h"

#include <nlohmann/json.hpp>

namespace {

constexpr char kLabelEnd[] = ": ";
// dump's arguments: one line with no spaces (the fill character is then unused), and non-ASCII
// UTF-8 as it is rather than as \u escapes.
constexpr int kOneLine = -1;
constexpr char kIndentFill = ' ';
constexpr bool kEscapeNonAscii = false;

} // namespace

std::string jsonText(const Json& value)
{
    return value.dump(kOneLine, kIndentFill, kEscapeNonAscii, Json::error_handler_t::replace);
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
