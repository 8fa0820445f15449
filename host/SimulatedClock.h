/// \file
/// Simulated time for replays: while it is on, the device clock gives the simulated time of day
/// and a wait on a GThread worker lasts until the simulation advances the clock, so a worker
/// runs exactly one cycle per simulated second, as fast as the machine allows.
#pragma once

#include <chrono>

/// The process-wide simulated clock. Off by default: time and waits are the real ones.
class SimulatedClock {
public:
    /// Turns the simulated clock on at secondOfDay (0 to 86399).
    static void start(int secondOfDay);
    /// Back to the real clock; every simulated wait in progress returns.
    static void stop();
    /// Whether the simulated clock is on.
    static bool isOn();
    /// The simulated time of day in seconds since midnight.
    static int secondOfDay();

    /// Sets the time of day (taken modulo one day) and releases every worker waiting for it.
    static void advanceTo(int secondOfDay);
    /// Waits until count workers are waiting for the next advance (each has ended the cycle the
    /// last advance let it run); false when guard passed first, which only a hung worker causes.
    static bool awaitWaiting(int count, std::chrono::milliseconds guard);

    /// Used by GavrelTime::wait on a worker: returns at the next advance, when the clock stops,
    /// or when the calling GThread is being stopped.
    static void waitForAdvance();
    /// Used by GThread::stop: wakes the simulated waits so a stopping worker sees its stop.
    static void wakeWaits();
};
