// Writing JSON strings and objects.
#include "Json.h"

#include <cstdio>

namespace {

constexpr char kLabelEnd[] = ": ";
constexpr unsigned char kFirstPrintable = 0x20;

} // namespace

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < kFirstPrintable) {
            char escaped[sizeof "\\u00ff"];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonObject(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out = "{";
    for (const auto& [name, value] : members)
        out += (out.size() > 1 ? "," : "") + jsonString(name) + ":" + value;
    return out + "}";
}

std::string jsonResultLine(const std::string& line, int channel)
{
    std::vector<std::pair<std::string, std::string>> members;
    const size_t end = line.find(kLabelEnd);
    if (end != std::string::npos && end > 0 && line.find(' ') >= end) {
        members.emplace_back("command", jsonString(line.substr(0, end)));
        if (channel != 0)
            members.emplace_back("channel", std::to_string(channel));
        members.emplace_back("text", jsonString(line.substr(end + 2)));
    } else {
        if (channel != 0)
            members.emplace_back("channel", std::to_string(channel));
        members.emplace_back("text", jsonString(line));
    }
    return jsonObject(members);
}
