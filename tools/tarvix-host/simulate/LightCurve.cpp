// The built-in light curves, the curve file reader and the light at a second of the day.
#include "LightCurve.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "TextReader.h"

namespace {

constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerDay = 24 * kSecondsPerHour;
constexpr int32_t kPercentMax = 100;
constexpr int32_t kLastHour = 23;
constexpr int32_t kLastMinute = 59;
// "HH:MM PERCENT": the time's length and where its colon and the space stand.
constexpr size_t kTimeLength = 5;
constexpr size_t kTimeColon = 2;
constexpr char kCommentMark = '#';
// A pulse's start and length vary around their means by up to half of them, the same way on
// every run: a small multiplicative hash of the pulse's number.
constexpr uint32_t kHashFactor = 2654435761u;
constexpr uint32_t kHashShift = 16;
constexpr int32_t kVariationParts = 2;
constexpr uint32_t kStartSalt = 1;
constexpr uint32_t kLengthSalt = 2;
constexpr uint32_t kSalts = 3; // each pulse has its own numbers for start and length

constexpr int32_t at(int32_t hour, int32_t minute) { return hour * kSecondsPerHour + minute * kSecondsPerMinute; }

struct BuiltIn {
    const char* name;
    std::vector<LightPoint> points;
    std::vector<LightPulses> pulses;
};

// Light in percent of the meter's range; thresholds are 20 (day to night) and 60 (night to
// day) by default, so the curves cross them at dawn and dusk.
const std::vector<BuiltIn>& builtIns()
{
    static const std::vector<BuiltIn> curves = {
        // A clear day: dark nights, a quick dawn and dusk.
        {"clear", {{at(0, 0), 2}, {at(5, 30), 2}, {at(6, 30), 45}, {at(7, 30), 85}, {at(18, 0), 85},
                   {at(19, 0), 40}, {at(20, 0), 2}}, {}},
        // An overcast day: a dim noon and long twilights.
        {"overcast", {{at(0, 0), 3}, {at(5, 0), 3}, {at(7, 0), 35}, {at(9, 0), 60}, {at(16, 0), 60},
                      {at(18, 30), 30}, {at(20, 30), 3}}, {}},
        // A storm: a dark day around the thresholds, squalls of half a minute every few minutes
        // and a heavy cloud of a few minutes now and then.
        {"storm", {{at(0, 0), 3}, {at(5, 30), 3}, {at(7, 30), 40}, {at(10, 0), 70}, {at(14, 0), 66},
                   {at(17, 0), 45}, {at(19, 30), 18}, {at(21, 0), 3}},
         {{at(6, 0), at(21, 0), 5 * kSecondsPerMinute, 30, -25}, {at(6, 30), at(20, 0), 45 * kSecondsPerMinute, 180, -30}}},
        // A clear dusk by a road: headlights sweep the scene every few minutes into the night.
        {"dusk-flicker", {{at(0, 0), 2}, {at(5, 30), 2}, {at(6, 30), 45}, {at(7, 30), 85}, {at(17, 30), 85},
                          {at(19, 0), 22}, {at(20, 30), 8}, {at(23, 59), 8}},
         {{at(18, 30), at(23, 30), 4 * kSecondsPerMinute, 20, 65}}},
    };
    return curves;
}

int32_t varied(int32_t mean, uint32_t index, uint32_t salt)
{
    const uint32_t hash = ((index * kSalts + salt) * kHashFactor) >> kHashShift;
    const int32_t spread = std::max(mean / kVariationParts, 1);
    return mean - spread / kVariationParts + static_cast<int32_t>(hash % static_cast<uint32_t>(spread));
}

bool readTime(const std::string& text, int32_t& second)
{
    int32_t hour = -1;
    int32_t minute = -1;
    if (text.size() != kTimeLength || text[kTimeColon] != ':' || !parseInt(text.substr(0, kTimeColon), hour) ||
        !parseInt(text.substr(kTimeColon + 1), minute) || hour < 0 || hour > kLastHour || minute < 0 ||
        minute > kLastMinute)
        return false;
    second = at(hour, minute);
    return true;
}

// One line into a point; the error text, or empty.
std::string readPoint(const std::string& line, LightPoint& point)
{
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.find(' ', space + 1) != std::string::npos)
        return "\"" + line + "\" is not \"HH:MM PERCENT\"";
    if (!readTime(line.substr(0, space), point.second))
        return "\"" + line.substr(0, space) + "\" is not a time of day HH:MM";
    if (!parseInt(line.substr(space + 1), point.percent) || point.percent < 0 || point.percent > kPercentMax)
        return "\"" + line.substr(space + 1) + "\" is not a percent 0 to 100";
    return "";
}

} // namespace

LightCurve::LightCurve(std::string name, std::vector<LightPoint> points, std::vector<LightPulses> pulses)
    : m_strName(std::move(name)), m_points(std::move(points))
{
    if (m_points.empty())
        m_points.push_back({0, 0});
    uint32_t index = 0;
    for (const LightPulses& row : pulses) {
        for (int32_t start = row.from; start < row.until; start += varied(row.every, index, kStartSalt)) {
            m_spans.push_back({start, start + varied(row.length, index, kLengthSalt), row.percent});
            ++index;
        }
    }
}

int32_t LightCurve::percentAt(int32_t secondOfDay) const
{
    return std::clamp(baseAt(secondOfDay) + pulsesAt(secondOfDay), 0, kPercentMax);
}

// Straight from point to point; from the last point round midnight to the first.
int32_t LightCurve::baseAt(int32_t secondOfDay) const
{
    const auto next = std::upper_bound(m_points.begin(), m_points.end(), secondOfDay,
                                       [](int32_t second, const LightPoint& point) { return second < point.second; });
    const LightPoint after = next == m_points.end() ? LightPoint{m_points.front().second + kSecondsPerDay,
                                                                 m_points.front().percent}
                                                    : *next;
    const LightPoint before = next == m_points.begin()
                                  ? LightPoint{m_points.back().second - kSecondsPerDay, m_points.back().percent}
                                  : *std::prev(next);
    const int64_t span = after.second - before.second;
    if (span <= 0)
        return before.percent;
    const int64_t into = secondOfDay - before.second;
    return static_cast<int32_t>(before.percent + (after.percent - before.percent) * into / span);
}

int32_t LightCurve::pulsesAt(int32_t secondOfDay) const
{
    int32_t added = 0;
    for (const Span& span : m_spans) {
        if (span.start <= secondOfDay && secondOfDay < span.end)
            added += span.percent;
    }
    return added;
}

std::string builtInCurveNames()
{
    std::string names;
    for (const BuiltIn& curve : builtIns())
        names += (names.empty() ? "" : " ") + std::string(curve.name);
    return names;
}

bool builtInCurve(const std::string& name, LightCurve& curve)
{
    for (const BuiltIn& row : builtIns()) {
        if (name == row.name) {
            curve = LightCurve(row.name, row.points, row.pulses);
            return true;
        }
    }
    return false;
}

std::string readCurveFile(const std::string& file, std::vector<LightPoint>& points)
{
    // Only a regular file: a FIFO or a device would be waited on, not read.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return file + ": is not a readable file";
    std::ifstream stream(file);
    if (!stream)
        return file + ": is not a readable file";
    size_t number = 0;
    for (std::string line; std::getline(stream, line);) {
        ++number;
        if (line.empty() || line.front() == kCommentMark)
            continue;
        LightPoint point{};
        std::string error = readPoint(line, point);
        if (error.empty() && !points.empty() && point.second <= points.back().second)
            error = "\"" + line.substr(0, kTimeLength) + "\" does not come after the line before";
        if (!error.empty())
            return file + ":" + std::to_string(number) + ": " + error;
        points.push_back(point);
    }
    if (points.empty())
        return file + ": holds no \"HH:MM PERCENT\" line";
    return "";
}
