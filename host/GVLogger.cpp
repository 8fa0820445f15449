// Host log-file writer: tagged entries appended to a file that is rotated when full.
#include "GVLogger.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kLogFileMode = 0644;

std::string rotatedName(const std::string& path, int index) { return path + "." + std::to_string(index); }

off_t fileSize(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// The log is appended to only as a regular file of its own: never through a symbolic link,
// and a FIFO or a device at its name is neither waited on nor written to.
int openForAppend(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          kLogFileMode);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool appendAll(const std::string& path, const std::string& bytes)
{
    const int fd = openForAppend(path);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    ::close(fd);
    return done == bytes.size();
}

} // namespace

bool GVLogger::init(const char* path, int maxBytes, int keepFiles)
{
    if (!path || !*path || maxBytes <= 0 || keepFiles < 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strPath = path;
    m_nMaxBytes = maxBytes;
    m_nKeepFiles = keepFiles;
    return true;
}

bool GVLogger::writeLog(const char* tag, const char* text)
{
    std::string entry = tag ? tag : "";
    entry += ' ';
    entry += text ? text : "";
    if (entry.back() != '\n')
        entry += '\n';

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_strPath.empty())
        return false;
    rotateIfFull(entry.size());
    return appendAll(m_strPath, entry);
}

void GVLogger::rotateIfFull(size_t entryBytes)
{
    const off_t size = fileSize(m_strPath);
    // An empty file takes any entry, however long, so one entry never rotates twice.
    if (size == 0 || size + static_cast<off_t>(entryBytes) <= m_nMaxBytes)
        return;
    if (m_nKeepFiles == 0) {
        std::remove(m_strPath.c_str());
        return;
    }
    std::remove(rotatedName(m_strPath, m_nKeepFiles).c_str());
    for (int index = m_nKeepFiles - 1; index >= 1; --index)
        std::rename(rotatedName(m_strPath, index).c_str(), rotatedName(m_strPath, index + 1).c_str());
    std::rename(m_strPath.c_str(), rotatedName(m_strPath, 1).c_str());
}
