// The program's home, read from the environment alone: the front program finds the default root
// with it before any library of the camera is loaded.
#include "HostHome.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

constexpr char kHomeVariable[] = "TARVIX_HOST_HOME";
constexpr char kHomeDirectory[] = ".tarvix-host";
constexpr char kRootDirectory[] = "device";

} // namespace

std::optional<fs::path> hostHomeDir()
{
    if (const char* home = std::getenv(kHomeVariable); home != nullptr && *home != '\0')
        return fs::path(home);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path(home) / kHomeDirectory;
    return std::nullopt;
}

std::optional<fs::path> defaultRootDir()
{
    std::optional<fs::path> home = hostHomeDir();
    if (home)
        *home /= kRootDirectory;
    return home;
}
