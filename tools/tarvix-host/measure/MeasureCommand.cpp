// measure: the current frame of each channel measured, printed with its change from the last.
#include "MeasureCommand.h"

#include <map>
#include <nlohmann/json.hpp>
#include <mutex>
#include <optional>

#include "ChannelActions.h"
#include "FrameMeasures.h"
#include "MeasureReport.h"
#include "Output.h"
#include "Session.h"
#include "SimFrame.h"

namespace {

// The last measurement of each channel, which the next one is compared with. A process runs
// one session, whose commands may come from several threads (the prompt, the page).
class LastMeasurements {
public:
    std::optional<Measurement> exchange(int channel, const Measurement& now)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::optional<Measurement> before;
        const auto found = m_last.find(channel);
        if (found != m_last.end())
            before = found->second;
        m_last[channel] = now;
        return before;
    }

private:
    std::mutex m_mutex;
    std::map<int, Measurement> m_last;
};

LastMeasurements& lastMeasurements()
{
    static LastMeasurements last;
    return last;
}

constexpr int kUnmirrored = 0;
constexpr int kWideRatio = 1000; // the zoom ratio in thousandths: 1x

// Why the chart is not where the scene draws it, "" when it is there; none when the controller
// could not read the mirror or the zoom.
std::optional<std::string> chartOutOfPlace(ISensorController& sensor)
{
    int mirror = kUnmirrored;
    int position = 0;
    int ratio = 0; // left as it is beyond the zoom's last factor
    if (!sensor.getMirrorValue(mirror) || !sensor.getZoomValue(position, ratio))
        return std::nullopt;
    if (mirror != kUnmirrored)
        return std::string("the picture is mirrored");
    if (ratio != kWideRatio)
        return std::string("the picture is zoomed in");
    return std::string();
}

bool measure(Channel& ch)
{
    // The controller of camera channel N drives processor channel N - 1.
    const int processorChannel = ch.number() - 1;
    if (simframe::sceneOf(processorChannel).thermal) {
        ch.say("measure: not measured, the thermal scene holds no chart");
        return true;
    }
    const std::optional<std::string> outOfPlace = chartOutOfPlace(ch.sensor());
    if (!outOfPlace) {
        ch.say("measure: failed, the mirror and zoom cannot be read");
        return false;
    }
    if (!outOfPlace->empty()) {
        ch.say("measure: not measured, " + *outOfPlace + ": the chart is not where the scene has it");
        return true;
    }
    const Measurement now = measureFrame(simframe::renderFrame(processorChannel));
    const std::optional<Measurement> before = lastMeasurements().exchange(ch.number(), now);
    if (ch.out().form() == ResultForm::json) {
        ch.sayJson("measure", measureJson(now, before));
        return true;
    }
    for (const std::string& line : measureLines(now, before))
        ch.say(line);
    return true;
}

} // namespace

Action parseMeasure(const Args& args)
{
    args.atMost(0);
    return onEachChannel(measure);
}
