/// \file
/// Host time span and device clock, with test controls: the clock can be pinned to a time of
/// day and waits can be made to return at once.
#pragma once

#include <cstdint>

/// A time span.
class GavrelTime {
public:
    /// The span of seconds and microseconds.
    GavrelTime(long seconds, long microseconds) : m_nSeconds(seconds), m_nMicroseconds(microseconds) {}
    /// The span in microseconds.
    long long totalMicroseconds() const { return m_nSeconds * 1000000LL + m_nMicroseconds; }

    /// Sleeps for the span; returns early on a GThread that is being stopped. While SimulatedClock
    /// is on, a worker waits for its next advance instead and other threads return at once.
    static void wait(const GavrelTime& span);

    /// Test control: when on, wait returns at once on ordinary threads; on a GThread worker it
    /// waits 1 ms (still cut short by stop), so a worker whose cycles run back to back does not
    /// keep a whole core busy. Process-wide, atomic.
    static void setInstant(bool instant);
    /// Whether waits are instant.
    static bool isInstant();
    /// Number of waits started since the process began (for tests).
    static uint64_t waitCount();

private:
    long m_nSeconds;
    long m_nMicroseconds;
};

/// A local date and time, as the device clock gives it.
struct DeviceTimeFields {
    uint16_t year;        ///< the year, four digits
    uint16_t month;       ///< 1 to 12
    uint16_t day;         ///< day of the month
    uint16_t weekday;     ///< day of the week, 0 = Sunday
    uint16_t hour;        ///< 0 to 23 (fifth field)
    uint16_t minute;      ///< 0 to 59 (sixth field)
    uint16_t second;      ///< 0 to 59
    uint16_t millisecond; ///< 0 to 999
};

/// The device clock.
class GVDeviceTime {
public:
    /// The local time, the pinned hour and minute while the clock is pinned, or the simulated
    /// time of day while SimulatedClock is on (which comes before a pin). Any thread.
    static DeviceTimeFields getCurrentTime();

    /// Test control: pins the clock's hour and minute (the other fields stay the local time's),
    /// process-wide.
    static void pin(int hour, int minute);
    /// Test control: the clock follows the local time again.
    static void unpin();
};
