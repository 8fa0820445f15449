// SIGINT and SIGTERM turned into a call on a watcher thread, through a self-pipe.
#include "SignalStop.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr char kSignalByte = 's';
constexpr char kQuitByte = 'q';
constexpr int kRetryMillis = 100;
constexpr int kWaitForever = -1;

// The pipe's write end for the handler; a lock-free atomic is safe to read in a signal handler.
std::atomic<int> g_nSignalFd{-1};

void onSignal(int)
{
    const int savedErrno = errno;
    const int fd = g_nSignalFd.load();
    if (fd >= 0) {
        const ssize_t written = ::write(fd, &kSignalByte, 1);
        (void)written; // a full pipe already holds a stop request
    }
    errno = savedErrno;
}

void handle(int signal, struct sigaction& old)
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &old);
}

} // namespace

SignalStop::SignalStop(std::function<void()> stop) : m_stop(std::move(stop))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    m_nReadFd = fds[0];
    m_nWriteFd = fds[1];
    g_nSignalFd.store(m_nWriteFd);
    handle(SIGINT, m_oldInterrupt);
    handle(SIGTERM, m_oldTerminate);
    m_thread = std::thread(&SignalStop::watch, this);
}

SignalStop::~SignalStop()
{
    sigaction(SIGINT, &m_oldInterrupt, nullptr);
    sigaction(SIGTERM, &m_oldTerminate, nullptr);
    g_nSignalFd.store(-1);
    // The watcher drains the pipe as it goes, so room for the quit byte always comes.
    while (::write(m_nWriteFd, &kQuitByte, 1) != 1) {
        struct pollfd writable {m_nWriteFd, POLLOUT, 0};
        ::poll(&writable, 1, kWaitForever);
    }
    m_thread.join();
    ::close(m_nReadFd);
    ::close(m_nWriteFd);
}

void SignalStop::watch()
{
    bool requested = false;
    for (;;) {
        struct pollfd readable {m_nReadFd, POLLIN, 0};
        if (::poll(&readable, 1, requested ? kRetryMillis : kWaitForever) > 0) {
            char byte = 0;
            while (::read(m_nReadFd, &byte, 1) == 1) {
                if (byte == kQuitByte)
                    return;
                requested = true;
            }
        }
        if (requested)
            m_stop();
    }
}
