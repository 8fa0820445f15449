// The xs:dateTime reader, left to right over a cursor; every field bounded as the schema bounds it.
#include "XsdDateTime.h"

#include <cstddef>
#include <iterator>

namespace onvif {

namespace {

// Reads date-times and durations into whole seconds and gives nothing unless the entire text fits.
// A date-time passes through one Cursor as date, "T", time and zone, each reader going on where
// the last one stopped; timegm then converts the fields, and the zone's offset is subtracted.
// Durations have their own scan, driven by a table of units.
constexpr int kYearBase = 1900;
constexpr int kMinYear = 1; // year 0000 is no xs:dateTime year
constexpr int kLastHour = 23;
constexpr int kEndOfDayHour = 24;
constexpr int kLastMinute = 59;
constexpr int kLastSecond = 59;
constexpr int kMaxOffsetHours = 14;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerDay = 86400;
constexpr int kFebruary = 2;
constexpr int kLeapFebruaryDays = 29;
constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Keeps a reference, so the text must outlive the cursor. A failed digits() or take() leaves the
// position alone, which lets a caller try one character after another.
class Cursor {
public:
    explicit Cursor(const std::string& text) : m_text(text) {}

    // Exactly count digits as a number; -1 when they are not there.
    int digits(size_t count)
    {
        if (m_at + count > m_text.size())
            return -1;
        int value = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = m_text[m_at + i];
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        m_at += count;
        return value;
    }

    bool take(char c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    // One or more digits, and whether any of them is not zero.
    bool fraction(bool& nonZero)
    {
        // The digits are never turned into a number, so a fraction of any length is fine. An
        // unmoved position means there were none.
        const size_t from = m_at;
        nonZero = false;
        for (; m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9'; ++m_at)
            nonZero = nonZero || m_text[m_at] != '0';
        return m_at > from;
    }

    bool atEnd() const { return m_at == m_text.size(); }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month)
{
    // The month must already be within 1 to 12, since it indexes the table; readDate checks that
    // first.
    return month == kFebruary && isLeapYear(year) ? kLeapFebruaryDays : kMonthDays[month - 1];
}

struct Parts {
    int year, month, day, hour, minute, second;
};

bool readDate(Cursor& in, Parts& parts)
{
    // The -1 of a failed read falls below the minimum, so the range check covers it. A five-digit
    // year fails at the "-", because exactly four digits are taken.
    parts.year = in.digits(4);
    if (parts.year < kMinYear || !in.take('-'))
        return false;
    parts.month = in.digits(2);
    if (parts.month < 1 || parts.month > 12 || !in.take('-'))
        return false;
    parts.day = in.digits(2);
    return parts.day >= 1 && parts.day <= daysIn(parts.year, parts.month);
}

// hh:mm:ss[.s+]; 24:00:00 only with a zero fraction.
bool readTime(Cursor& in, Parts& parts)
{
    parts.hour = in.digits(2);
    if (parts.hour < 0 || parts.hour > kEndOfDayHour || !in.take(':'))
        return false;
    parts.minute = in.digits(2);
    if (parts.minute < 0 || parts.minute > kLastMinute || !in.take(':'))
        return false;
    parts.second = in.digits(2);
    if (parts.second < 0 || parts.second > kLastSecond)
        return false;
    bool nonZeroFraction = false;
    // Without a point the fraction is simply absent; a point with no digit after it is refused.
    if (in.take('.') && !in.fraction(nonZeroFraction))
        return false;
    // Hour 24 passed the range check above, so this is where 24:00:01 and 24:00:00.5 are refused.
    return parts.hour <= kLastHour || (parts.minute == 0 && parts.second == 0 && !nonZeroFraction);
}

// The zone's offset from UTC in seconds: 0 for "Z" or none; nothing when malformed.
std::optional<int> readZone(Cursor& in)
{
    if (in.atEnd() || in.take('Z'))
        return 0;
    // Neither sign found gives 0, which marks a malformed zone.
    const int sign = in.take('+') ? 1 : in.take('-') ? -1 : 0;
    if (sign == 0)
        return std::nullopt;
    const int hours = in.digits(2);
    if (hours < 0 || hours > kMaxOffsetHours || !in.take(':'))
        return std::nullopt;
    const int minutes = in.digits(2);
    if (minutes < 0 || minutes > kLastMinute || (hours == kMaxOffsetHours && minutes != 0))
        return std::nullopt;
    // "-05:30" gives -(18000 + 1800) = -19800.
    return sign * (hours * kSecondsPerHour + minutes * kSecondsPerMinute);
}

} // namespace

std::optional<std::time_t> readXsdDateTime(const std::string& text)
{
    Cursor in(text);
    Parts parts {};
    if (!readDate(in, parts) || !in.take('T') || !readTime(in, parts))
        return std::nullopt;
    const std::optional<int> offset = readZone(in);
    // Anything left after the zone, even a blank, refuses the text.
    if (!offset || !in.atEnd())
        return std::nullopt;
    std::tm tm {};
    tm.tm_year = parts.year - kYearBase;
    tm.tm_mon = parts.month - 1;
    tm.tm_mday = parts.day;
    tm.tm_hour = parts.hour == kEndOfDayHour ? 0 : parts.hour;
    tm.tm_min = parts.minute;
    tm.tm_sec = parts.second;
    // Hour 24 is converted as midnight of the same day plus one day, so 2024-12-31T24:00:00Z is
    // 2025-01-01T00:00:00Z.
    const std::time_t local = timegm(&tm) + (parts.hour == kEndOfDayHour ? kSecondsPerDay : 0);
    // Local time is ahead of UTC by the offset, so it is subtracted: 12:00:00+02:00 is 10:00:00
    // UTC.
    return local - *offset;
}

namespace {

// More digits than any lifetime or timeout; keeps the sum far from overflow.
constexpr size_t kMaxDurationDigits = 9;

struct DurationUnit {
    char letter;
    std::time_t seconds;
    bool inTime; // after the "T"
};

// The row order is the order the units must appear in. Years and months have no row, so "P1Y" is
// refused, and "P1M" fails because "M" counts only after the "T".
const DurationUnit kDurationUnits[] = {
    {'D', kSecondsPerDay, false},
    {'H', kSecondsPerHour, true},
    {'M', kSecondsPerMinute, true},
    {'S', 1, true},
};

} // namespace

// "PT1M30S" adds 60 and 30 to give 90; "P1DT2H" gives 86400 + 7200 = 93600.
std::optional<std::time_t> readXsdDuration(const std::string& text)
{
    // The shortest form is like "P1D". A closing "T" with no time unit after it is refused here,
    // as is a leading minus sign.
    if (text.size() < 3 || text[0] != 'P' || text.back() == 'T')
        return std::nullopt;
    std::time_t total = 0;
    bool inTime = false;
    size_t unit = 0; // units come in order, each once
    size_t at = 1;
    while (at < text.size()) {
        if (text[at] == 'T' && !inTime) {
            inTime = true;
            ++at;
            continue;
        }
        const size_t from = at;
        // Stops after nine digits, so stoll cannot overflow; a tenth digit is then looked up as a
        // unit letter and refused.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < kMaxDurationDigits)
            ++at;
        const std::time_t value = at > from ? std::stoll(text.substr(from, at - from)) : -1;
        // Only seconds take a fraction; it is dropped.
        if (at < text.size() && text[at] == '.' && value >= 0) {
            const size_t point = ++at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            if (at == point || at >= text.size() || text[at] != 'S')
                return std::nullopt;
        }
        if (value < 0 || at >= text.size())
            return std::nullopt;
        // The search only moves forward from the last unit used, so a repeated or out-of-order
        // letter runs off the table: in "PT5S1M" nothing is left for "M".
        while (unit < std::size(kDurationUnits) && kDurationUnits[unit].letter != text[at])
            ++unit;
        if (unit == std::size(kDurationUnits) || kDurationUnits[unit].inTime != inTime)
            return std::nullopt;
        total += value * kDurationUnits[unit++].seconds;
        ++at;
    }
    return total;
}

} // namespace onvif
