// The reference frame: the processor's held values with the reference's settings in their
// commands' places, rendered as the live frame is, so that equal values give the same picture.
#include "ReferenceFrame.h"

#include "FramePng.h"
#include "KeyNames.h"
#include "SimFrame.h"

namespace {

// The handler that passes a setting's value to its command unchanged.
constexpr char kPlainHandler[] = "&ISensorController::doIaCmd";

const KeyRow* plainRow(u32 key)
{
    for (const KeyRow& row : keyRows()) {
        if (row.key == key)
            return row.handler == kPlainHandler && row.command != 0 ? &row : nullptr;
    }
    return nullptr;
}

} // namespace

std::string referencePng(const SimCamera& camera, int processorChannel, const std::vector<KeyVal>& values)
{
    if (processorChannel < 0 || processorChannel >= SimCamera::kProcessorChannels)
        return "";
    SimCamera::HeldState state = camera.heldState(processorChannel);
    for (const KeyVal& value : values) {
        if (const KeyRow* row = plainRow(value.key))
            state.values[row->command] = value.value;
    }
    return simframe::encodePng(simframe::renderFrame(processorChannel, state.values));
}
