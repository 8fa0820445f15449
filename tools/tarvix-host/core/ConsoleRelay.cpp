// Moves the library's console output off the results: a pipe read by a relay thread.
#include "ConsoleRelay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BadInput.h"
#include "Output.h"
#include "ShownText.h"

namespace {

constexpr char kConsolePrefix[] = "console: ";
constexpr size_t kReadChunk = 4096;
// Held lines beyond this are dropped: a start-up prints a few kilobytes.
constexpr size_t kMaxHeldBytes = 1 << 20;
// A longer line is passed on in pieces of this.
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr mode_t kLogMode = 0644;
constexpr char kRotatedSuffix[] = ".1";

guarded::File openedLog(const std::string& file, ConsoleRelay::LogFile kind)
{
    return kind == ConsoleRelay::LogFile::Own
               ? guarded::File::forAppending(file, kLogMode, guarded::Links::Refuse, guarded::Kinds::RegularOnly)
               : guarded::File::forAppending(file, kLogMode, guarded::Links::Follow, guarded::Kinds::RegularOrDevice);
}

bool isRegular(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

ConsoleRelay::ConsoleRelay(bool shown) : m_bShown(shown)
{
    std::fflush(stdout);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw BadInput{std::string("cannot make the console pipe: ") + std::strerror(errno),
                       "a process that may open pipes"};
    m_nReadFd = ends[0];
    m_nResultsFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    // The library prints through stdio; whole lines keep its messages apart from each other.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    m_thread = std::thread(&ConsoleRelay::relay, this);
}

ConsoleRelay::~ConsoleRelay()
{
    std::fflush(stdout);
    // Putting the results descriptor back closes the pipe's last write end, which ends the relay.
    ::dup2(m_nResultsFd, STDOUT_FILENO);
    ::close(m_nResultsFd);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_nReadFd);
}

void ConsoleRelay::openLog(const std::string& file, LogFile kind, bool required)
{
    guarded::File log = openedLog(file, kind);
    if (!log.valid() && required)
        throw BadInput{"cannot open the console file " + quoted(file) + ": " + log.problem(),
                       "--console with a file that can be written"};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log = std::move(log);
    m_strLogFile = file;
    m_eLogKind = kind;
}

void ConsoleRelay::startLog(const std::string& header)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAttached = true;
    append(header + "\n" + m_strHeld);
    m_strHeld.clear();
}

// Called with the lock held.
void ConsoleRelay::append(const std::string& bytes)
{
    if (!m_log.valid())
        return;
    if (m_log.size() + static_cast<off_t>(bytes.size()) > kMaxLogBytes && isRegular(m_log.fd()))
        rotate();
    if (m_log.valid())
        writeFully(m_log.fd(), bytes);
}

// The full log becomes FILE.1; the new one is opened as the old one was. A rename that fails
// (another process rotated it first) still begins anew in whatever stands at the name.
void ConsoleRelay::rotate()
{
    ::rename(m_strLogFile.c_str(), (m_strLogFile + kRotatedSuffix).c_str());
    m_log = openedLog(m_strLogFile, m_eLogKind);
}

// The library ends many operations with a bare line end; those lines carry nothing.
void ConsoleRelay::take(const std::string& line)
{
    if (line.empty())
        return;
    if (m_bShown)
        writeFully(STDERR_FILENO, kConsolePrefix + line + "\n");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bAttached)
        append(line + "\n");
    else if (m_strHeld.size() + line.size() < kMaxHeldBytes)
        m_strHeld += line + "\n";
}

void ConsoleRelay::relay()
{
    std::string pending;
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(m_nReadFd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(chunk, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            take(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        if (pending.size() > kMaxLineBytes) {
            take(pending);
            pending.clear();
        }
    }
    take(pending);
}
