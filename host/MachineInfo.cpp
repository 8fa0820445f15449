// Host machine information parser: "key=value" lines of the factory file.
#include "MachineInfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "FileText.h"

namespace {

// The carriage return is in the set so that a line ending in CR LF, split at the LF, loses its CR
// too.
constexpr const char* kBlanks = " \t\r\n";
constexpr char kCommentMark = '#';
constexpr char kKeyValueSeparator = '=';
constexpr int kDecimalBase = 10;
// The factory file holds a few short lines; anything far larger is no machine information.
constexpr size_t kMaxMachineInfoBytes = 64 * 1024;

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return "";
    // A non-blank character exists here, so the last one is found as well: " a b " gives first 1,
    // last 3 and length 3, "a b".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A whole decimal int; anything else leaves the device type as it was.
void setDeviceType(MachineInfo& info, const std::string& value)
{
    // strtol turns "" into 0 with end at the terminator, which would pass the checks below and
    // overwrite the type with 0.
    if (value.empty())
        return;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, kDecimalBase);
    if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return;
    info.setDeviceType(static_cast<int>(parsed));
}

void setHardwareModel(MachineInfo& info, const std::string& value) { info.setHardwareModel(value); }

void setHardwareCode(MachineInfo& info, const std::string& value) { info.setHardwareCode(value); }

struct KeyHandler {
    const char* key;
    void (*apply)(MachineInfo&, const std::string&);
};

constexpr KeyHandler kKeys[] = {
    {"DeviceType", setDeviceType},
    {"HardwareModel", setHardwareModel},
    {"HardwareCode", setHardwareCode},
};

// Splits at the first '=', so "HardwareCode = A=B" gives the value "A=B". An empty value clears a
// text field but leaves the device type alone.
void applyLine(const std::string& rawLine, MachineInfo& info)
{
    const std::string line = trimmed(rawLine);
    const size_t separator = line.find(kKeyValueSeparator);
    if (line.empty() || line[0] == kCommentMark || separator == std::string::npos)
        return;
    const std::string key = trimmed(line.substr(0, separator));
    const std::string value = trimmed(line.substr(separator + 1));
    // Keys match exactly, case included; when a key is repeated, the later valid line wins.
    for (const KeyHandler& handler : kKeys) {
        if (key == handler.key)
            handler.apply(info, value);
    }
}

} // namespace

bool SystemInfoParser::parseMachineInfo(const char* path, MachineInfo& info)
{
    std::string text;
    if (!readFileText(path, kMaxMachineInfoBytes, text))
        return false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        applyLine(line, info);
    return true;
}
