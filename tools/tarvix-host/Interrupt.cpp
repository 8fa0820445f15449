// SIGINT turned into a byte on a pipe, and a sleep that ends at it.
#include "Interrupt.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kInterruptByte = 'i';
constexpr size_t kDrainChunk = 64;

// The pipe's ends for the handler and for sleeps; lock-free atomics are safe in a handler.
std::atomic<int> g_nWriteFd{-1};
std::atomic<int> g_nReadFd{-1};

void onInterrupt(int)
{
    const int savedErrno = errno;
    const int fd = g_nWriteFd.load();
    if (fd >= 0) {
        const ssize_t written = ::write(fd, &kInterruptByte, 1);
        (void)written; // a full pipe already holds a press
    }
    errno = savedErrno;
}

void drainFd(int fd)
{
    char bytes[kDrainChunk];
    while (::read(fd, bytes, sizeof(bytes)) > 0) {
    }
}

} // namespace

InterruptPipe::InterruptPipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    m_nReadFd = fds[0];
    m_nWriteFd = fds[1];
    g_nWriteFd.store(m_nWriteFd);
    g_nReadFd.store(m_nReadFd);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &m_oldInterrupt);
}

InterruptPipe::~InterruptPipe()
{
    sigaction(SIGINT, &m_oldInterrupt, nullptr);
    g_nWriteFd.store(-1);
    g_nReadFd.store(-1);
    ::close(m_nReadFd);
    ::close(m_nWriteFd);
}

void InterruptPipe::drain() const { drainFd(m_nReadFd); }

bool sleepUnlessInterrupted(int seconds)
{
    const int fd = g_nReadFd.load();
    if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        struct pollfd interrupt = {fd, POLLIN, 0};
        if (::poll(&interrupt, 1, static_cast<int>(left)) > 0) {
            drainFd(fd);
            return false;
        }
    }
    return true;
}
