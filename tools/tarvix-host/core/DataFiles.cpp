// Where the program's data is: installed beside it under share/tarvix, or in its source tree.
#include "DataFiles.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr char kRunningProgram[] = "/proc/self/exe";

// installedFromProgram beside the running program when it is there as wanted, else otherwise.
template <typename Wanted>
std::string installedOr(const char* installedFromProgram, const char* otherwise, Wanted wanted)
{
    std::error_code ec;
    const fs::path program = fs::read_symlink(kRunningProgram, ec);
    if (!ec) {
        const fs::path installed = (program.parent_path() / installedFromProgram).lexically_normal();
        if (wanted(fs::status(installed, ec)))
            return installed.string();
    }
    return otherwise;
}

} // namespace

std::string programDataDir(const char* installedFromProgram, const char* sourceDir)
{
    return installedOr(installedFromProgram, sourceDir, [](fs::file_status s) { return fs::is_directory(s); });
}

std::string programFile(const char* installedFromProgram, const char* builtFile)
{
    return installedOr(installedFromProgram, builtFile, [](fs::file_status s) { return fs::is_regular_file(s); });
}
