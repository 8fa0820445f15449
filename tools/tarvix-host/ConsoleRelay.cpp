// Moves the library's console output off the results: a pipe read by a relay thread, or a file.
#include "ConsoleRelay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "BadInput.h"
#include "Output.h"

namespace {

constexpr char kConsolePrefix[] = "console: ";
constexpr size_t kReadChunk = 4096;

// The library ends many operations with a bare line end; those lines carry nothing.
void showLine(const std::string& line)
{
    if (!line.empty())
        writeFully(STDERR_FILENO, kConsolePrefix + line + "\n");
}

} // namespace

ConsoleRelay::ConsoleRelay(const std::string& file)
{
    std::fflush(stdout);
    int target = -1;
    if (!file.empty()) {
        target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (target < 0)
            throw BadInput{"cannot open the console file \"" + file + "\": " + std::strerror(errno),
                           "--console with a file that can be written"};
    } else {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw BadInput{std::string("cannot make the console pipe: ") + std::strerror(errno),
                           "a process that may open pipes"};
        m_nReadFd = ends[0];
        target = ends[1];
    }
    m_nResultsFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    ::dup2(target, STDOUT_FILENO);
    ::close(target);
    // The library prints through stdio; whole lines keep its messages apart from each other.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (m_nReadFd >= 0)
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
    if (m_nReadFd >= 0)
        ::close(m_nReadFd);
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
            showLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    showLine(pending);
}
