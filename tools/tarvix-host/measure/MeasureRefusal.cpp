// The frames the chart's regions do not fit.
#include "MeasureRefusal.h"

#include <algorithm>
#include <iterator>

#include "IaCommands.h"
#include "TestScene.h"

namespace {

// The effects that move the chart away from where the scene draws it, as they do when their
// amount is above nothing (zoomed in, mirrored).
constexpr u32 kMovingCommands[] = {iacmd::kMirror, iacmd::kZoomPosition};

// The name of the effect that moves the chart in a frame of these values, or null.
const char* chartMovedBy(const simframe::Settings& values)
{
    for (const simframe::Effect& effect : simframe::effectTable()) {
        if (std::find(std::begin(kMovingCommands), std::end(kMovingCommands), effect.cmd) == std::end(kMovingCommands))
            continue;
        const auto held = values.find(effect.cmd);
        if (held != values.end() && simframe::amountOf(effect, held->second) > 0.0f)
            return effect.name;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> measureRefusal(int processorChannel, const simframe::Settings& values)
{
    if (simframe::sceneOf(processorChannel).thermal)
        return std::string("the thermal scene holds no chart");
    if (const char* effect = chartMovedBy(values))
        return std::string("the chart is out of place (") + effect + ")";
    return std::nullopt;
}
