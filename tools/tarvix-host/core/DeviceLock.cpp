// The device root's lock, its owner record, and where the owner's socket lives.
#include "DeviceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

#include "Output.h"

namespace {

constexpr char kRecordFile[] = "/tarvix-host.owner";
constexpr char kRecordPartial[] = "/tarvix-host.owner.tmp";
constexpr char kSocketFile[] = "/tarvix-host.sock";
constexpr char kPidWord[] = "pid";
constexpr char kCommandWord[] = "command";
constexpr char kSocketWord[] = "socket";
constexpr char kRuntimeVariable[] = "XDG_RUNTIME_DIR";
constexpr char kFallbackRuntimeStart[] = "/tmp/tarvix-host-";
constexpr char kSocketNameStart[] = "/tarvix-host-";
constexpr char kSocketNameEnd[] = ".sock";
constexpr mode_t kOwnerOnlyDir = 0700;
constexpr mode_t kOwnerOnlyFile = 0600;
constexpr mode_t kOthersBits = 077;
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

std::system_error systemError(const std::string& what) { return {errno, std::generic_category(), what}; }

// The record holds one line per field: a command line's line ends become blanks.
std::string oneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

// A directory only this user can enter, owned by this user, and no link.
bool isPrivateDirectory(const std::string& dir)
{
    struct stat status {};
    return ::lstat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & kOthersBits) == 0;
}

std::string runtimeDirectory()
{
    const char* given = std::getenv(kRuntimeVariable);
    if (given != nullptr && *given == '/' && isPrivateDirectory(given))
        return given;
    const std::string fallback = kFallbackRuntimeStart + std::to_string(::geteuid());
    if (::mkdir(fallback.c_str(), kOwnerOnlyDir) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make the runtime directory " + fallback);
    if (!isPrivateDirectory(fallback))
        throw std::runtime_error("the runtime directory " + fallback + " is not this user's alone");
    return fallback;
}

std::string hashOf(const std::string& text)
{
    uint64_t hash = kFnvOffset;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    std::ostringstream hex;
    hex << std::hex << hash;
    return hex.str();
}

} // namespace

std::string describeOwner(const OwnerRecord& owner)
{
    return "pid " + std::to_string(owner.pid) + ": " + owner.command;
}

DeviceLock::DeviceLock(const std::string& root)
    : m_strRoot(root), m_nFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_nFd < 0)
        throw systemError("cannot open the device root " + root);
}

DeviceLock::~DeviceLock()
{
    if (m_bAnnounced)
        ::unlink((m_strRoot + kRecordFile).c_str());
    ::close(m_nFd);
}

bool DeviceLock::tryTake()
{
    int result = 0;
    do {
        result = ::flock(m_nFd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    if (errno != EWOULDBLOCK)
        throw systemError("cannot lock the device root " + m_strRoot);
    return false;
}

void DeviceLock::take()
{
    int result = 0;
    do {
        result = ::flock(m_nFd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        throw systemError("cannot lock the device root " + m_strRoot);
}

std::optional<OwnerRecord> DeviceLock::owner() const
{
    const int fd = ::openat(m_nFd, kRecordFile + 1, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    constexpr size_t kMaxRecord = 64 * 1024;
    std::string text(kMaxRecord, '\0');
    const ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    text.resize(static_cast<size_t>(n));
    OwnerRecord record;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (word == kPidWord)
            record.pid = static_cast<pid_t>(std::atol(rest.c_str()));
        else if (word == kCommandWord)
            record.command = rest;
        else if (word == kSocketWord)
            record.socket = rest;
    }
    if (record.pid <= 0)
        return std::nullopt;
    return record;
}

void DeviceLock::announce(const std::string& command, const std::string& socket)
{
    const std::string partial = m_strRoot + kRecordPartial;
    ::unlink(partial.c_str());
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kOwnerOnlyFile);
    if (fd < 0)
        throw systemError("cannot write " + partial);
    std::string text = std::string(kPidWord) + " " + std::to_string(::getpid()) + "\n" + kCommandWord + " " +
                       oneLine(command) + "\n";
    if (!socket.empty())
        text += std::string(kSocketWord) + " " + socket + "\n";
    writeFully(fd, text);
    ::close(fd);
    if (::rename(partial.c_str(), (m_strRoot + kRecordFile).c_str()) != 0)
        throw systemError("cannot write " + m_strRoot + kRecordFile);
    m_bAnnounced = true;
}

std::string DeviceLock::recordPath() const { return m_strRoot + kRecordFile; }

std::string socketPathFor(const std::string& root)
{
    const std::string inRoot = root + kSocketFile;
    if (inRoot.size() < sizeof(sockaddr_un::sun_path))
        return inRoot;
    const std::string path = runtimeDirectory() + kSocketNameStart + hashOf(root) + kSocketNameEnd;
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        throw std::runtime_error("the runtime directory's path is too long for a local socket");
    return path;
}
