// The frame cache, keyed by the version of the channel's held values: equal versions mean equal
// values, so the cached frame is the one a new render would give. Requests for a frame being
// made wait for it rather than make their own.
#include "PreviewFrames.h"

#include "FramePng.h"
#include "SimFrame.h"

std::shared_ptr<const EncodedFrame> PreviewFrames::frame(const SimCamera& camera, int processorChannel)
{
    if (processorChannel < 0 || processorChannel >= SimCamera::kProcessorChannels)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    Cached& cached = m_cached[static_cast<size_t>(processorChannel)];
    if (cached.frame && cached.version == camera.heldVersion(processorChannel))
        return cached.frame;
    SimCamera::HeldState state = camera.heldState(processorChannel);
    const simframe::Frame frame = simframe::renderFrame(processorChannel, state.values);
    cached.frame = std::make_shared<const EncodedFrame>(EncodedFrame{frame.width, frame.height, simframe::encodePng(frame)});
    cached.version = state.version;
    ++m_nEncodes;
    return cached.frame;
}

uint64_t PreviewFrames::encodes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nEncodes;
}

PreviewFrames& previewFrames()
{
    static PreviewFrames instance;
    return instance;
}
