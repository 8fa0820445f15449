// Watching the worker thread through the simulated processor's calls: the first value it sets
// after a change (the switch), and how many day/night queries it made (its cycles). Calls made
// on threads marked as host threads are not the worker's.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// Marks the calling thread as a host thread for the watches below.
void markHostThread();
bool onHostThread();

// One watch at a time: each installs itself as the processor's observer for its life. What it
// records is shared with the observer, which a call under way may still run after the watch.
class SwitchWatch {
public:
    struct Seen {
        std::chrono::steady_clock::time_point at;
        uint64_t waits; // GavrelTime::waitCount() at the call
    };

    SwitchWatch();
    ~SwitchWatch();
    SwitchWatch(const SwitchWatch&) = delete;
    SwitchWatch& operator=(const SwitchWatch&) = delete;

    // Watches for the next value the worker sets.
    void arm();
    // False when none came within the timeout.
    bool waitForSwitch(std::chrono::seconds timeout, Seen& seen);

private:
    struct State {
        void called();
        std::mutex mutex;
        std::condition_variable cond;
        bool bArmed = false;
        bool bSeen = false;
        Seen seen{};
    };
    std::shared_ptr<State> m_pState;
};

class DayNightQueryCount {
public:
    DayNightQueryCount();
    ~DayNightQueryCount();
    DayNightQueryCount(const DayNightQueryCount&) = delete;
    DayNightQueryCount& operator=(const DayNightQueryCount&) = delete;

    long count() const { return m_pCount->load(); }

private:
    std::shared_ptr<std::atomic<long>> m_pCount;
};
