// Ctrl-C through a signal pipe, and a sleep that ends at it.
#include "Interrupt.h"

#include <atomic>
#include <chrono>
#include <poll.h>
#include <thread>

namespace {

// The living InterruptPipe, for sleeps on any thread.
std::atomic<const InterruptPipe*> g_pInterrupt{nullptr};

} // namespace

InterruptPipe::InterruptPipe() : m_pipe({SIGINT}) { g_pInterrupt.store(this); }

InterruptPipe::~InterruptPipe() { g_pInterrupt.store(nullptr); }

bool sleepUnlessInterrupted(int seconds)
{
    const InterruptPipe* interrupt = g_pInterrupt.load();
    if (interrupt == nullptr) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        struct pollfd pressed = {interrupt->fd(), POLLIN, 0};
        if (::poll(&pressed, 1, static_cast<int>(left)) > 0) {
            interrupt->drain();
            return false;
        }
    }
    return true;
}
