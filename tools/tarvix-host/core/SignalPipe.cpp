/*
 * Turns signals into bytes on a pipe that a poll loop can wait on. The constructor makes the pipe,
 * publishes its write end in a global and only then installs the handlers, so a signal finds a
 * valid descriptor. The destructor goes the other way: old handlers, older descriptor, then the
 * closes. Nested pipes must end newest first, because each restores what it found.
 */
#include "SignalPipe.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr char kSignalByte = 's';
constexpr size_t kDrainChunk = 64;

// The newest pipe's write end for the handler; a lock-free atomic is safe to read in a handler.
std::atomic<int> g_nSignalFd{-1};

void onSignal(int)
{
    // The handler may interrupt code that is about to read errno, and write can change it.
    const int savedErrno = errno;
    const int fd = g_nSignalFd.load();
    if (fd >= 0) {
        const ssize_t written = ::write(fd, &kSignalByte, 1);
        (void)written; // a full pipe already holds a signal
    }
    errno = savedErrno;
}

} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signals)
{
    int fds[2];
    // Non-blocking at both ends: a full pipe cannot stall the handler, and drain ends when nothing
    // is left.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    m_nReadFd = fds[0];
    m_nWriteFd = fds[1];
    m_nOlderWriteFd = g_nSignalFd.exchange(m_nWriteFd);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : signals) {
        m_handled.push_back(Handled{signal, {}});
        sigaction(signal, &action, &m_handled.back().old);
    }
}

SignalPipe::~SignalPipe()
{
    for (const Handled& handled : m_handled)
        sigaction(handled.signal, &handled.old, nullptr);
    g_nSignalFd.store(m_nOlderWriteFd);
    ::close(m_nReadFd);
    ::close(m_nWriteFd);
}

void SignalPipe::drain() const
{
    char bytes[kDrainChunk];
    while (::read(m_nReadFd, bytes, sizeof(bytes)) > 0) {
    }
}
