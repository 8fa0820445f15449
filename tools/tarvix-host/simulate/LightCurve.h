// The scene's light through a day: points of time and percent, straight between them and
// round midnight, with passing clouds or headlights on top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LightPoint {
    int32_t second;  // of the day, 0 to 86399
    int32_t percent; // 0 to 100
};

// Short changes of the light at irregular intervals: clouds (negative) or headlights.
struct LightPulses {
    int32_t from;    // second of the day the first may start
    int32_t until;   // second of the day the last must start before
    int32_t every;   // mean seconds from one start to the next
    int32_t length;  // mean seconds one lasts
    int32_t percent; // what it adds to the light while it lasts
};

class LightCurve {
public:
    LightCurve(std::string name, std::vector<LightPoint> points, std::vector<LightPulses> pulses = {});

    const std::string& name() const { return m_strName; }
    // The light at a second of the day, 0 to 100.
    int32_t percentAt(int32_t secondOfDay) const;

private:
    int32_t baseAt(int32_t secondOfDay) const;
    int32_t pulsesAt(int32_t secondOfDay) const;

    // One pulse laid out: from its start second up to its end, what it adds.
    struct Span {
        int32_t start;
        int32_t end;
        int32_t percent;
    };

    std::string m_strName;
    std::vector<LightPoint> m_points; // by time, at least one
    std::vector<Span> m_spans;
};

// The names of the built-in curves, space-separated.
std::string builtInCurveNames();
// The built-in curve of that name; false when there is none.
bool builtInCurve(const std::string& name, LightCurve& curve);

// A curve file: lines "HH:MM PERCENT" in rising time order (blank lines and lines starting
// with # are skipped). An error names its line: "FILE:LINE: what"; empty when the file reads.
std::string readCurveFile(const std::string& file, std::vector<LightPoint>& points);
