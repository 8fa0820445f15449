// Host file class on POSIX file descriptors.
#include "GVFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kCreatedFileMode = 0644;

int openFlags(int mode)
{
    const bool reading = (mode & GVFile::modeRead) != 0;
    const bool writing = (mode & GVFile::modeWrite) != 0;
    // Descriptors must not leak into the shell commands that the process runs.
    int flags = O_CLOEXEC;
    if (reading && writing)
        flags |= O_RDWR;
    else if (writing)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (writing && (mode & GVFile::modeTruncate))
        flags |= O_CREAT | O_TRUNC;
    if (mode & GVFile::modeNoFollow)
        flags |= O_NOFOLLOW;
    return flags;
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

bool GVFile::sync() { return m_nFd >= 0 && fsync(m_nFd) == 0; }

std::string GVFile::ReadOneLine(int handle)
{
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(handle, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
