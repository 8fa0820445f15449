// Copying the device root for a replay: directories and regular files only.
#include "RootCopy.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdlib.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Makes a directory for the copy, a fresh temporary one or the one asked for, then walks the
// source tree and recreates it there entry by entry. Failures of the file system calls are passed
// on as error text, and a walk that fails has its half-made copy removed. A finished copy is the
// caller's to remove.
constexpr char kTemporaryPattern[] = "tarvix-replay-XXXXXX";

bool copyEntries(const fs::path& from, const fs::path& to, std::string& error)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(from, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        // The status of the entry itself, not of what a link points to, so a link matches neither
        // branch below and is skipped.
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        const fs::path target = to / fs::relative(it->path(), from, ec);
        if (ec)
            break;
        if (fs::is_directory(status))
            fs::create_directory(target, ec);
        else if (fs::is_regular_file(status))
            fs::copy_file(it->path(), target, ec);
        if (ec)
            break;
    }
    if (ec)
        error = "cannot copy the device root " + from.string() + ": " + ec.message();
    return !ec;
}

} // namespace

std::string copyRoot(const std::string& root, const std::string& dir, std::string& error)
{
    std::error_code ec;
    fs::path copy;
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path(ec) / kTemporaryPattern).string();
        if (ec || ::mkdtemp(pattern.data()) == nullptr) {
            error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
            return "";
        }
        // mkdtemp has replaced the X's in place, so the string now holds the real path.
        copy = pattern;
    } else {
        copy = fs::absolute(dir, ec);
        // An existing directory makes create_directory return false without an error, so the
        // result is tested as well as the code.
        if (ec || !fs::create_directory(copy, ec) || ec) {
            error = dir + " cannot be made (it must not exist yet)";
            return "";
        }
    }
    if (!copyEntries(root, copy, error)) {
        fs::remove_all(copy, ec);
        return "";
    }
    return copy.string();
}

void removeCopy(const std::string& copy)
{
    std::error_code ec;
    fs::remove_all(copy, ec);
}
