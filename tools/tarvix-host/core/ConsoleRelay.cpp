// Moves the library's console output off the results: a pipe read by a relay thread.
#include "ConsoleRelay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "BadInput.h"
#include "Output.h"
#include "ShownText.h"

namespace {

constexpr char kConsolePrefix[] = "console: ";
constexpr size_t kReadChunk = 4096;
// Held lines beyond this are dropped: a start-up prints a few kilobytes.
constexpr size_t kMaxHeldBytes = 1 << 20;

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
    if (m_nLogFd >= 0)
        ::close(m_nLogFd);
}

void ConsoleRelay::attachLog(const std::string& file, const std::string& header, bool required)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && required)
        throw BadInput{"cannot open the console file " + quoted(file) + ": " + std::strerror(errno),
                       "--console with a file that can be written"};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLogFd = fd;
    m_bAttached = true;
    if (fd >= 0)
        writeFully(fd, header + "\n" + m_strHeld);
    m_strHeld.clear();
}

// The library ends many operations with a bare line end; those lines carry nothing.
void ConsoleRelay::take(const std::string& line)
{
    if (line.empty())
        return;
    if (m_bShown)
        writeFully(STDERR_FILENO, kConsolePrefix + line + "\n");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nLogFd >= 0)
        writeFully(m_nLogFd, line + "\n");
    else if (!m_bAttached && m_strHeld.size() + line.size() < kMaxHeldBytes)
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
    }
    take(pending);
}
