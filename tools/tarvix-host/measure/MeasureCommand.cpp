// measure: the current frame of each channel measured, printed with its change from the last.
#include "MeasureCommand.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "ChannelActions.h"
#include "FrameMeasures.h"
#include "MeasureRefusal.h"
#include "MeasureReport.h"
#include "Output.h"
#include "Session.h"
#include "SimCamera.h"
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

bool measure(const SimCamera& camera, Channel& ch)
{
    // The controller of camera channel N drives processor channel N - 1.
    const int processorChannel = ch.number() - 1;
    // One reading of the values, for the check and the frame alike.
    const SimCamera::HeldState state = camera.heldState(processorChannel);
    if (const std::optional<std::string> refused = measureRefusal(processorChannel, state.values)) {
        ch.say("measure: not measured, " + *refused);
        return true;
    }
    const Measurement now = measureFrame(simframe::renderFrame(processorChannel, state.values));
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
    return [](Context& context) {
        const SimCamera& camera = context.camera;
        return onEachChannel([&camera](Channel& ch) { return measure(camera, ch); })(context);
    };
}
