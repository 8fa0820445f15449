// The guarded opener: non-blocking opens checked with fstat, bounded reads, replacing writes.
#include "GuardedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace guarded {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr char kTemporarySuffix[] = ".tmp-XXXXXX";

std::string errnoText() { return std::strerror(errno); }

bool isWanted(const struct stat& status, Kinds kinds)
{
    return S_ISREG(status.st_mode) || (kinds == Kinds::RegularOrDevice && S_ISCHR(status.st_mode));
}

int linkFlag(Links links) { return links == Links::Refuse ? O_NOFOLLOW : 0; }

bool writeAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// What stands at path may be replaced: nothing, a regular file or a link.
bool mayReplace(const std::string& path, std::string& problem)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT || (problem = errnoText(), false);
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
        return true;
    problem = "not a regular file";
    return false;
}

} // namespace

File::File(File&& other) noexcept : m_nFd(other.m_nFd), m_strProblem(std::move(other.m_strProblem))
{
    other.m_nFd = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (m_nFd >= 0)
            ::close(m_nFd);
        m_nFd = other.m_nFd;
        m_strProblem = std::move(other.m_strProblem);
        other.m_nFd = -1;
    }
    return *this;
}

File::~File()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

off_t File::size() const
{
    struct stat status {};
    return m_nFd >= 0 && ::fstat(m_nFd, &status) == 0 ? status.st_size : 0;
}

// O_NONBLOCK only for the open: a FIFO without a writer opens at once and is then refused by
// its type; reads and writes of the regular file block as usual afterwards.
File File::opened(const std::string& path, int flags, mode_t mode, Kinds kinds)
{
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return File(-1, errno == ELOOP ? "a symbolic link" : errnoText());
    File file(fd, "");
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return File(-1, errnoText());
    if (!isWanted(status, kinds))
        return File(-1, S_ISDIR(status.st_mode) ? "a directory" : "not a regular file");
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0)
        return File(-1, errnoText());
    return file;
}

File File::forReading(const std::string& path, Links links)
{
    return opened(path, O_RDONLY | linkFlag(links), 0, Kinds::RegularOnly);
}

File File::forAppending(const std::string& path, mode_t mode, Links links, Kinds kinds)
{
    return opened(path, O_WRONLY | O_APPEND | O_CREAT | linkFlag(links), mode, kinds);
}

std::optional<std::string> readFile(const std::string& path, size_t maxBytes, Links links, std::string& problem)
{
    const File file = File::forReading(path, links);
    if (!file.valid()) {
        problem = file.problem();
        return std::nullopt;
    }
    // One byte past the cap tells a file that is too long from one that just fits.
    std::string bytes;
    char chunk[kReadChunk];
    while (bytes.size() <= maxBytes) {
        const size_t want = std::min(sizeof(chunk), maxBytes + 1 - bytes.size());
        const ssize_t n = ::read(file.fd(), chunk, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = errnoText();
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    problem = "larger than " + std::to_string(maxBytes) + " bytes";
    return std::nullopt;
}

bool replaceFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& problem)
{
    if (!mayReplace(path, problem))
        return false;
    // A fresh name made exclusively: nothing planted can stand there.
    std::string temporary = path + kTemporarySuffix;
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = errnoText();
        return false;
    }
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        problem = std::strerror(written && closed ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace guarded
