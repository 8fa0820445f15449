// SIGINT and SIGTERM turned into a call on a watcher thread, through a signal pipe.
#include "SignalStop.h"

#include <poll.h>
#include <unistd.h>

namespace {

constexpr char kQuitByte = 'q';
constexpr int kRetryMillis = 100;
constexpr int kWaitForever = -1;

} // namespace

SignalStop::SignalStop(std::function<void()> stop) : m_stop(std::move(stop)), m_signals({SIGINT, SIGTERM})
{
    m_thread = std::thread(&SignalStop::watch, this);
}

SignalStop::~SignalStop()
{
    // The watcher drains the pipe as it goes, so room for the quit byte always comes.
    while (::write(m_signals.writeFd(), &kQuitByte, 1) != 1) {
        struct pollfd writable {m_signals.writeFd(), POLLOUT, 0};
        ::poll(&writable, 1, kWaitForever);
    }
    m_thread.join();
}

void SignalStop::watch()
{
    bool requested = false;
    for (;;) {
        struct pollfd readable {m_signals.readFd(), POLLIN, 0};
        if (::poll(&readable, 1, requested ? kRetryMillis : kWaitForever) > 0) {
            char byte = 0;
            while (::read(m_signals.readFd(), &byte, 1) == 1) {
                if (byte == kQuitByte)
                    return;
                requested = true;
            }
        }
        if (requested)
            m_stop();
    }
}
