// flush's codes name a fault of the scheme's time window; the user sees the window itself.
#include "SaveRefusal.h"

#include <cstdio>

namespace {

// The time window's keys: start hour, start minute, end hour, end minute.
constexpr int kStartHour = 8001;
constexpr int kStartMinute = 8002;
constexpr int kEndHour = 8003;
constexpr int kEndMinute = 8004;
constexpr int kStartPastDay = 505;
constexpr int kEndPastDay = 506;
constexpr int kStartNotBeforeEnd = 507;
constexpr int kNotWritten = -1;
constexpr size_t kTimeRoom = 32;

int valueOf(ISensorController& sensor, int key)
{
    // Starts at 0, so a read that leaves the value untouched shows as 00 in the message.
    int value = 0;
    sensor.getParameter(key, value);
    return value;
}

std::string timeText(ISensorController& sensor, int hourKey, int minuteKey)
{
    char text[kTimeRoom];
    // Pads to two digits: hour 7 and minute 5 give "07:05". Two ints of any size, the colon and
    // the terminator need at most 24 bytes.
    std::snprintf(text, sizeof(text), "%02d:%02d", valueOf(sensor, hourKey), valueOf(sensor, minuteKey));
    return text;
}

} // namespace

std::string saveRefusal(ISensorController& sensor, int result)
{
    // Both times are read before the code is looked at, so each call makes four getParameter
    // reads, even for a code whose message shows no time.
    const std::string start = timeText(sensor, kStartHour, kStartMinute);
    const std::string end = timeText(sensor, kEndHour, kEndMinute);
    switch (result) {
    case kStartPastDay:
        return "the time window starts after 24:00: " + start;
    case kEndPastDay:
        return "the time window ends after 24:00: " + end;
    case kStartNotBeforeEnd:
        // This one code covers two cases, told apart by the texts: 08:00 to 08:00 is empty, 23:00
        // to 01:00 ends before it starts.
        return start == end ? "the time window is empty: " + start + "–" + end
                            : "the time window ends before it starts: " + start + "–" + end;
    case kNotWritten:
        return "the scheme's file could not be written";
    default:
        return "the controller answered " + std::to_string(result);
    }
}
