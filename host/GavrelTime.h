// Host time span and device clock, with test controls: the clock can be pinned to a time of
// day and waits can be made to return at once.
#pragma once

#include <cstdint>

class GavrelTime {
public:
    GavrelTime(long seconds, long microseconds) : m_nSeconds(seconds), m_nMicroseconds(microseconds) {}
    long long totalMicroseconds() const { return m_nSeconds * 1000000LL + m_nMicroseconds; }

    // Sleeps for the span; returns early on a GThread that is being stopped.
    static void wait(const GavrelTime& span);

    // Test control: when on, wait returns at once on ordinary threads; on a GThread worker it
    // waits 1 ms (still cut short by stop), so a worker whose cycles run back to back does not
    // keep a whole core busy.
    static void setInstant(bool instant);
    static bool isInstant();
    // Number of waits started since the process began (for tests).
    static uint64_t waitCount();

private:
    long m_nSeconds;
    long m_nMicroseconds;
};

struct DeviceTimeFields {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t weekday;
    uint16_t hour;  // fifth field
    uint16_t minute;  // sixth field
    uint16_t second;
    uint16_t millisecond;
};

class GVDeviceTime {
public:
    // The local time, or the pinned hour and minute while the clock is pinned.
    static DeviceTimeFields getCurrentTime();

    // Test control.
    static void pin(int hour, int minute);
    static void unpin();
};
