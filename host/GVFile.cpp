// Host file class on POSIX file descriptors.
#include "GVFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kCreatedFileMode = 0644;
// ReadOneLine reads this much at a time; a control-file line fits in one block.
constexpr size_t kLineBlockBytes = 256;

std::atomic<bool> g_bFailSyncs{false};

int openFlags(int mode)
{
    const bool reading = (mode & GVFile::modeRead) != 0;
    const bool writing = (mode & GVFile::modeWrite) != 0;
    // Descriptors must not leak into the shell commands that the process runs. Opening a FIFO
    // or a device must not wait for its other end; what it is, the fstat after the open tells.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (reading && writing)
        flags |= O_RDWR;
    else if (writing)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (writing && (mode & GVFile::modeTruncate))
        flags |= O_CREAT | O_TRUNC;
    if (writing && (mode & GVFile::modeTruncate) && (mode & GVFile::modeExclusive))
        flags |= O_EXCL;
    if (mode & GVFile::modeNoFollow)
        flags |= O_NOFOLLOW;
    if (mode & GVFile::modeDirectory)
        flags |= O_DIRECTORY;
    return flags;
}

bool isRegularFile(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// The byte count handed back is an int32_t, so one call never moves more than that.
size_t clampedCount(uint32_t n) { return n > static_cast<uint32_t>(INT32_MAX) ? static_cast<size_t>(INT32_MAX) : n; }

} // namespace

GVFile::~GVFile() { close(); }

bool GVFile::open(const char* path, int mode)
{
    close();
    if (!path || !(mode & (modeRead | modeWrite)))
        return false;
    do {
        m_nFd = ::open(path, openFlags(mode), kCreatedFileMode);
    } while (m_nFd < 0 && errno == EINTR);
    if (m_nFd >= 0 && !(mode & modeDirectory) && !isRegularFile(m_nFd)) {
        close();
        errno = EINVAL;
    }
    return m_nFd >= 0;
}

void GVFile::close()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
    m_nFd = -1;
}

int32_t GVFile::read(void* buf, uint32_t n)
{
    if (m_nFd < 0 || (!buf && n > 0))
        return -1;
    const size_t wanted = clampedCount(n);
    char* out = static_cast<char*>(buf);
    size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::read(m_nFd, out + done, wanted - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return done > 0 ? static_cast<int32_t>(done) : -1;
        if (got == 0)
            break; // end of file: a short count
        done += static_cast<size_t>(got);
    }
    return static_cast<int32_t>(done);
}

int32_t GVFile::write(const void* buf, uint32_t n)
{
    if (m_nFd < 0 || (!buf && n > 0))
        return -1;
    const size_t wanted = clampedCount(n);
    const char* in = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < wanted) {
        const ssize_t put = ::write(m_nFd, in + done, wanted - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return done > 0 ? static_cast<int32_t>(done) : -1;
        done += static_cast<size_t>(put);
    }
    return static_cast<int32_t>(done);
}

int64_t GVFile::getLength()
{
    struct stat info {};
    if (m_nFd < 0 || fstat(m_nFd, &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_size);
}

bool GVFile::sync() { return m_nFd >= 0 && !g_bFailSyncs.load() && fsync(m_nFd) == 0; }

void GVFile::failSyncs(bool fail) { g_bFailSyncs = fail; }

std::string GVFile::ReadOneLine(int handle)
{
    // Up to a "\r\n" past the cap is read, so that a line of exactly the cap comes whole with its end.
    constexpr size_t kLongestLineEnd = 2;
    constexpr size_t kMostRead = kMaxLineBytes + kLongestLineEnd;
    // Bytes read past where this call ends belong to the next one.
    const auto seekBack = [handle](size_t count) {
        if (count > 0)
            lseek(handle, -static_cast<off_t>(count), SEEK_CUR);
    };
    std::string line;
    char block[kLineBlockBytes];
    size_t consumed = 0; // bytes of the file taken by this line so far
    bool ended = false;  // a line end or the end of the file was reached
    while (!ended && line.size() < kMostRead) {
        const ssize_t got = ::read(handle, block, std::min(sizeof(block), kMostRead - line.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ended = true;
            break;
        }
        const size_t count = static_cast<size_t>(got);
        const char* end = static_cast<const char*>(std::memchr(block, '\n', count));
        const size_t taken = end ? static_cast<size_t>(end - block) : count;
        line.append(block, taken);
        consumed += count;
        if (end) {
            const size_t readAhead = count - taken - 1;
            seekBack(readAhead);
            consumed -= readAhead;
            ended = true;
        }
    }
    if (ended && !line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kMaxLineBytes) {
        // A piece of the cap; the rest of the line comes at the next call.
        seekBack(consumed - kMaxLineBytes);
        line.resize(kMaxLineBytes);
    }
    return line;
}
