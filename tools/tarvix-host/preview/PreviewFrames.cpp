// The frame cache, keyed by the version of the channel's held values: equal versions mean equal
// values, so the cached frame is the one a new render would give. Requests for a frame being
// made wait for it rather than make their own.
#include "PreviewFrames.h"

#include "FrameJpeg.h"
#include "FramePng.h"
#include "SimFrame.h"

namespace {

std::string encode(const simframe::Frame& frame, FrameFormat format)
{
    return format == FrameFormat::Jpeg ? encodeJpeg(frame) : simframe::encodePng(frame);
}

} // namespace

std::shared_ptr<const EncodedFrame> PreviewFrames::frame(const SimCamera& camera, int processorChannel,
                                                         FrameFormat format)
{
    if (processorChannel < 0 || processorChannel >= SimCamera::kProcessorChannels)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    Cached& cached = currentLocked(camera, processorChannel);
    std::shared_ptr<const EncodedFrame>& encoded = cached.encoded[static_cast<size_t>(format)];
    if (!encoded) {
        const simframe::Frame& rendered = *cached.rendered;
        encoded = std::make_shared<const EncodedFrame>(EncodedFrame{rendered.width, rendered.height, encode(rendered, format)});
        ++m_nEncodes;
    }
    return encoded;
}

std::shared_ptr<const simframe::Frame> PreviewFrames::rgbFrame(const SimCamera& camera, int processorChannel)
{
    if (processorChannel < 0 || processorChannel >= SimCamera::kProcessorChannels)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return currentLocked(camera, processorChannel).rendered;
}

PreviewFrames::Cached& PreviewFrames::currentLocked(const SimCamera& camera, int processorChannel)
{
    Cached& cached = m_cached[static_cast<size_t>(processorChannel)];
    if (!cached.rendered || cached.version != camera.heldVersion(processorChannel)) {
        SimCamera::HeldState state = camera.heldState(processorChannel);
        cached.rendered = std::make_shared<const simframe::Frame>(simframe::renderFrame(processorChannel, state.values));
        cached.version = state.version;
        cached.encoded = {};
    }
    return cached;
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
