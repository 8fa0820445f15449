// The measure route: one measurement per version of a channel's held values, of the frame the
// preview shows, kept with the measurement of the picture before its latest change.
#include "MeasureRoute.h"

#include <array>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "CameraChannels.h"
#include "FrameMeasures.h"
#include "Json.h"
#include "MeasureRefusal.h"
#include "MeasureReport.h"
#include "PreviewFrames.h"
#include "Replies.h"
#include "SimCamera.h"
#include "SimFrame.h"
#include "TestScene.h"

namespace {

constexpr int kVisibleChannel = 0;

// Both channels are answered, whatever the device: the thermal one with why it is not measured.
constexpr int kAnsweredChannels = 2;

bool sameFigures(const Measurement& a, const Measurement& b)
{
    return a.patches == b.patches && a.snrDb == b.snrDb && a.tone == b.tone && a.sharpness == b.sharpness;
}

struct Figures {
    uint64_t version;
    Measurement now;
    std::optional<Measurement> before; // the picture's figures before its latest change
};

// Each channel's figures at the version they were measured at. Requests for figures being
// measured wait for them rather than measure again.
class MeasuredFigures {
public:
    // The channel's figures for its held values now, or why there are none.
    std::optional<Figures> figures(const SimCamera& camera, int processorChannel, std::string& refused)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::optional<Figures>& kept = m_figures[static_cast<size_t>(processorChannel)];
        if (kept && kept->version == camera.heldVersion(processorChannel))
            return kept;
        const SimCamera::HeldState state = camera.heldState(processorChannel);
        if (const std::optional<std::string> reason = measureRefusal(processorChannel, state.values)) {
            refused = *reason;
            return std::nullopt;
        }
        const Measurement now = measureFrame(*frameOf(camera, processorChannel, state));
        ++m_nMeasures;
        if (!kept)
            kept = Figures{state.version, now, std::nullopt};
        else if (sameFigures(now, kept->now))
            kept->version = state.version; // a change the chart does not show keeps the last one
        else
            kept = Figures{state.version, now, kept->now};
        return kept;
    }

    uint64_t measures() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nMeasures;
    }

private:
    // The preview's frame when it is of the state's version (versions only move on, so a held
    // version unchanged after the frame was fetched is the frame's), else one of its own.
    static std::shared_ptr<const simframe::Frame> frameOf(const SimCamera& camera, int processorChannel,
                                                          const SimCamera::HeldState& state)
    {
        std::shared_ptr<const simframe::Frame> shown = previewFrames().rgbFrame(camera, processorChannel);
        if (shown && camera.heldVersion(processorChannel) == state.version)
            return shown;
        return std::make_shared<const simframe::Frame>(simframe::renderFrame(processorChannel, state.values));
    }

    mutable std::mutex m_mutex;
    std::array<std::optional<Figures>, SimCamera::kProcessorChannels> m_figures{};
    uint64_t m_nMeasures = 0;
};

MeasuredFigures& measuredFigures()
{
    static MeasuredFigures figures;
    return figures;
}

Json rectangle(const simframe::Region& region)
{
    return {{"x", region.x}, {"y", region.y}, {"width", region.width}, {"height", region.height}};
}

// Where the chart's parts are in the frame: the overlay's coordinates.
Json layoutJson()
{
    static const Json layout = [] {
        Json patches = Json::array();
        for (int i = 0; i < simframe::kChartPatches; ++i) {
            Json patch = rectangle(simframe::chartPatch(i));
            patch["name"] = simframe::chartColour(i).name;
            patches.push_back(patch);
        }
        const simframe::Image& scene = simframe::sceneOf(kVisibleChannel).image;
        return Json{{"width", scene.width},
                    {"height", scene.height},
                    {"patches", patches},
                    {"grey_patch", simframe::kGreyPatch},
                    {"grey_ramp", rectangle(simframe::kGreyRamp)},
                    {"lines", rectangle(simframe::finestLines())}};
    }();
    return layout;
}

// The worst patches with their errors as the answer's patch list gives them.
Json worstJson(const Measurement& now, const Json& patches)
{
    Json worst = Json::array();
    for (int patch : worstPatches(now, kWorstShown))
        worst.push_back({{"patch", patch}, {"name", simframe::chartColour(patch).name}, {"error", patches.at(patch)}});
    return worst;
}

Json answerJson(int channel, const Figures& figures)
{
    Json answer = {{"channel", channel}, {"version", figures.version}};
    answer.update(measureJson(figures.now, figures.before));
    answer["before"] = figures.before ? figuresJson(*figures.before) : Json(nullptr);
    answer["worst"] = worstJson(figures.now, answer["colour"]["patches"]);
    Json levels = Json::array();
    for (int level : toneLevels())
        levels.push_back(level);
    answer["tone_levels"] = levels;
    answer["layout"] = layoutJson();
    return answer;
}

} // namespace

Reply measureReply(const SimCamera& camera, const HttpRequest& request)
{
    const std::string asked = request.hasParam("channel") ? request.param("channel")
                                                         : cameraChannels(kAnsweredChannels).front().name;
    const CameraChannel* channel = findCameraChannel(kAnsweredChannels, asked);
    if (!channel)
        return textReply(kBadRequest, "the measured channel is 1 or 2");
    std::string refused;
    const std::optional<Figures> figures = measuredFigures().figures(camera, channel->processorChannel, refused);
    if (!figures)
        return textReply(kConflict, "not measured: " + refused);
    return Reply{kOk, kJsonType, jsonText(answerJson(std::stoi(channel->name), *figures)) + "\n", ""};
}

Reply measureRoute(ServedCamera& camera, const HttpRequest& request) { return measureReply(camera.camera, request); }

uint64_t routeMeasures() { return measuredFigures().measures(); }
