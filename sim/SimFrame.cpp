// Rendering a frame from the simulated processor's values, read at one moment.
#include "SimFrame.h"

#include "SimIsp.h"

namespace simframe {

Frame renderFrame(int channel) { return renderFrame(channel, simisp::heldValues(channel)); }

Frame renderFrame(int channel, const Settings& settings)
{
    return renderScene(sceneOf(channel), settings);
}

} // namespace simframe
