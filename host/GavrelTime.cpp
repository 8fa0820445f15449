// Host time span waits and the device clock, with their test controls.
#include "GavrelTime.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "GThread.h"
#include "SimulatedClock.h"

namespace {

constexpr long long kInstantWorkerWaitMicroseconds = 1000;
constexpr int kTmYearBase = 1900;
constexpr int kTmMonthBase = 1;
constexpr long long kMillisecondsPerSecond = 1000;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 60 * kSecondsPerMinute;
// Pinned time of day as hour << 16 | minute; kNotPinned while the clock runs free.
constexpr int64_t kNotPinned = -1;
constexpr int kHourShift = 16;
constexpr int64_t kFieldMask = 0xFFFF;

std::atomic<bool> g_bInstantWaits{false};
std::atomic<uint64_t> g_nWaitCount{0};
std::atomic<int64_t> g_nPinnedTime{kNotPinned};

} // namespace

void GavrelTime::wait(const GavrelTime& span)
{
    ++g_nWaitCount;
    // Simulated time: a worker's wait is one simulated second, whatever its span; other threads
    // do not wait, since nothing advances the clock for them.
    if (SimulatedClock::isOn()) {
        if (GThread::onWorkerThread())
            SimulatedClock::waitForAdvance();
        return;
    }
    if (!g_bInstantWaits.load()) {
        GThread::sleepInterruptibly(span.totalMicroseconds());
        return;
    }
    // A worker that loops on its waits would otherwise spin a whole core.
    if (GThread::onWorkerThread())
        GThread::sleepInterruptibly(kInstantWorkerWaitMicroseconds);
    else
        std::this_thread::yield();
}

void GavrelTime::setInstant(bool instant) { g_bInstantWaits = instant; }

bool GavrelTime::isInstant() { return g_bInstantWaits.load(); }

uint64_t GavrelTime::waitCount() { return g_nWaitCount.load(); }

DeviceTimeFields GVDeviceTime::getCurrentTime()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::tm local{};
    localtime_r(&seconds, &local);

    DeviceTimeFields fields{};
    fields.year = static_cast<uint16_t>(local.tm_year + kTmYearBase);
    fields.month = static_cast<uint16_t>(local.tm_mon + kTmMonthBase);
    fields.day = static_cast<uint16_t>(local.tm_mday);
    fields.weekday = static_cast<uint16_t>(local.tm_wday);
    fields.hour = static_cast<uint16_t>(local.tm_hour);
    fields.minute = static_cast<uint16_t>(local.tm_min);
    fields.second = static_cast<uint16_t>(local.tm_sec);
    fields.millisecond = static_cast<uint16_t>(millis % kMillisecondsPerSecond);

    if (SimulatedClock::isOn()) {
        const int second = SimulatedClock::secondOfDay();
        fields.hour = static_cast<uint16_t>(second / kSecondsPerHour);
        fields.minute = static_cast<uint16_t>(second % kSecondsPerHour / kSecondsPerMinute);
        fields.second = static_cast<uint16_t>(second % kSecondsPerMinute);
        fields.millisecond = 0;
        return fields;
    }
    const int64_t pinned = g_nPinnedTime.load();
    if (pinned != kNotPinned) {
        fields.hour = static_cast<uint16_t>((pinned >> kHourShift) & kFieldMask);
        fields.minute = static_cast<uint16_t>(pinned & kFieldMask);
    }
    return fields;
}

void GVDeviceTime::pin(int hour, int minute)
{
    // One atomic word, so a reader never sees the hour of one pin with the minute of another.
    g_nPinnedTime = ((static_cast<int64_t>(hour) & kFieldMask) << kHourShift) | (static_cast<int64_t>(minute) & kFieldMask);
}

void GVDeviceTime::unpin() { g_nPinnedTime = kNotPinned; }
