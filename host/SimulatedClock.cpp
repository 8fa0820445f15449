// The simulated clock: a generation counter that each advance moves on, and the waiters of it.
#include "SimulatedClock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "GThread.h"

namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;

struct ClockState {
    std::mutex mutex;
    std::condition_variable changed;
    // Read without the mutex on every wait and clock read, so the real clock's path stays cheap.
    std::atomic<bool> on{false};
    int second = 0;
    // Moves on at each advance; a waiter waits for the generation after the one it came in.
    unsigned long long generation = 0;
    // Waiters of the current generation; an advance releases them all and starts again at 0.
    int waiting = 0;
};

ClockState& simulated()
{
    static ClockState state;
    return state;
}

int dayWrapped(int second) { return ((second % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay; }

// Releases every waiter of the current generation; the caller holds the mutex.
void releaseWaiters(ClockState& state)
{
    ++state.generation;
    state.waiting = 0;
    state.changed.notify_all();
}

} // namespace

void SimulatedClock::start(int secondOfDay)
{
    ClockState& state = simulated();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.on = true;
    state.second = dayWrapped(secondOfDay);
    releaseWaiters(state);
}

void SimulatedClock::stop()
{
    ClockState& state = simulated();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.on = false;
    releaseWaiters(state);
}

bool SimulatedClock::isOn() { return simulated().on.load(); }

int SimulatedClock::secondOfDay()
{
    ClockState& state = simulated();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.second;
}

void SimulatedClock::advanceTo(int secondOfDay)
{
    ClockState& state = simulated();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.second = dayWrapped(secondOfDay);
    releaseWaiters(state);
}

bool SimulatedClock::awaitWaiting(int count, std::chrono::milliseconds guard)
{
    ClockState& state = simulated();
    std::unique_lock<std::mutex> lock(state.mutex);
    return state.changed.wait_for(lock, guard, [&state, count] { return state.waiting >= count; });
}

void SimulatedClock::waitForAdvance()
{
    ClockState& state = simulated();
    std::unique_lock<std::mutex> lock(state.mutex);
    const unsigned long long entered = state.generation;
    ++state.waiting;
    state.changed.notify_all();
    state.changed.wait(lock, [&state, entered] {
        return state.generation != entered || !state.on.load() || GThread::stopRequestedHere();
    });
    // Left before the advance (stopped): no longer one of this generation's waiters.
    if (state.generation == entered)
        --state.waiting;
}

void SimulatedClock::wakeWaits()
{
    ClockState& state = simulated();
    // Under the mutex, so a waiter between its test and its wait cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(state.mutex);
    state.changed.notify_all();
}
