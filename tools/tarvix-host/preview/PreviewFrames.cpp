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
    const std::shared_ptr<const simframe::Frame> frame = renderedLocked(camera, processorChannel);
    cached.frame = std::make_shared<const EncodedFrame>(EncodedFrame{frame->width, frame->height, simframe::encodePng(*frame)});
    cached.version = m_rendered[static_cast<size_t>(processorChannel)].version;
    ++m_nEncodes;
    return cached.frame;
}

std::shared_ptr<const simframe::Frame> PreviewFrames::rgbFrame(const SimCamera& camera, int processorChannel)
{
    if (processorChannel < 0 || processorChannel >= SimCamera::kProcessorChannels)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return renderedLocked(camera, processorChannel);
}

std::shared_ptr<const simframe::Frame> PreviewFrames::renderedLocked(const SimCamera& camera, int processorChannel)
{
    Rendered& rendered = m_rendered[static_cast<size_t>(processorChannel)];
    if (rendered.frame && rendered.version == camera.heldVersion(processorChannel))
        return rendered.frame;
    SimCamera::HeldState state = camera.heldState(processorChannel);
    rendered.frame = std::make_shared<const simframe::Frame>(simframe::renderFrame(processorChannel, state.values));
    rendered.version = state.version;
    return rendered.frame;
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
