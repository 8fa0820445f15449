// Where the program's data is: installed beside it under share/tarvix, or in its source tree.
#include "DataFiles.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr char kRunningProgram[] = "/proc/self/exe";

} // namespace

std::string programDataDir(const char* installedFromProgram, const char* sourceDir)
{
    std::error_code ec;
    const fs::path program = fs::read_symlink(kRunningProgram, ec);
    if (!ec) {
        const fs::path installed = (program.parent_path() / installedFromProgram).lexically_normal();
        if (fs::is_directory(installed, ec))
            return installed.string();
    }
    return sourceDir;
}
