// System configuration: style loading into the configuration record, and the device paths.
#define SNS_UNIT "sensor.cpp"

#include "sensor.h"

#include <cstdio>
#include <cstdlib>

std::string sensorDeviceRoot()
{
    const char* root = std::getenv("TARVIX_ROOT");
    return root ? root : "";
}

std::string sensorDevicePath(const std::string& fixedPath) { return sensorDeviceRoot() + fixedPath; }

namespace {

// Single quotes make every character of the root literal; a quote inside is closed, escaped
// and reopened.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace

std::string sensorRemovalCommand()
{
    const std::string root = sensorDeviceRoot();
    const std::string prefix = "rm -rf ";
    const std::string pattern = kRemovalCommand + prefix.size();
    if (root.empty())
        return kRemovalCommand;
    return prefix + shellQuoted(root) + pattern;
}

void sensorSchemeFileName(int cameraId, int scheme, char* buf, size_t size)
{
    char name[256] = {0};
    std::snprintf(name, sizeof(name), cameraId == 2 ? kThermalSchemeFileFormat : kSchemeFileFormat, scheme);
    std::snprintf(buf, size, "%s", sensorDevicePath(name).c_str());
}
