// Every file the host program reads or writes goes through here: only regular files (or, where
// the caller asks, a device), opened without waiting, so a FIFO or a device planted where a file
// is expected is refused at once; reads are bounded; a written file is new and renamed over its
// target, so a link there is replaced, never written through.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace guarded {

// Links: whether a symbolic link at the name is followed. Files of the device tree are ours and
// are not; files the user names (an import, a web page installed by a package) may be links.
enum class Links { Follow, Refuse };
// What may stand at the name besides a regular file: a character device for a log the user
// names (such as /dev/null).
enum class Kinds { RegularOnly, RegularOrDevice };

// An open descriptor, closed when it goes; invalid() with problem() when the open was refused.
class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool valid() const { return m_nFd >= 0; }
    int fd() const { return m_nFd; }
    const std::string& problem() const { return m_strProblem; }
    // The file's size now; 0 when it cannot be told.
    off_t size() const;

    // Opens for reading.
    static File forReading(const std::string& path, Links links);
    // Opens for appending, made with mode when missing.
    static File forAppending(const std::string& path, mode_t mode, Links links, Kinds kinds);

private:
    File(int fd, std::string problem) : m_nFd(fd), m_strProblem(std::move(problem)) {}
    static File opened(const std::string& path, int flags, mode_t mode, Kinds kinds);

    int m_nFd = -1;
    std::string m_strProblem;
};

// The whole file when it is at most maxBytes long; nothing otherwise, with why in problem.
std::optional<std::string> readFile(const std::string& path, size_t maxBytes, Links links, std::string& problem);

// Writes bytes to a new file of mode in the target's directory, syncs it and renames it over
// path. What stands at path must be missing, a regular file or a symbolic link (which is
// replaced); anything else is refused. False with why in problem; path is then as it was.
bool replaceFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& problem);

} // namespace guarded
