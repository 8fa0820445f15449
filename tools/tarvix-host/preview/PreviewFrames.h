// The simulated camera's frame, rendered (and encoded as PNG) once per state of the processor: the
// page's preview and snapshot share it, and a frame is made again only when a value it is made
// from has changed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "FrameImage.h"
#include "SimCamera.h"

struct EncodedFrame {
    int width;
    int height;
    std::string png; // empty when the frame could not be encoded
};

class PreviewFrames {
public:
    // The frame of the processor channel as its held values make it now; null for a channel the
    // processor does not have.
    std::shared_ptr<const EncodedFrame> frame(const SimCamera& camera, int processorChannel);
    // The same frame unencoded (8-bit RGB rows), for the stream: rendered once per state as well.
    std::shared_ptr<const simframe::Frame> rgbFrame(const SimCamera& camera, int processorChannel);
    // Frames rendered and encoded so far.
    uint64_t encodes() const;

private:
    struct Cached {
        uint64_t version;
        std::shared_ptr<const EncodedFrame> frame;
    };
    struct Rendered {
        uint64_t version;
        std::shared_ptr<const simframe::Frame> frame;
    };

    // The rendered frame of the channel's current state; the mutex is held.
    std::shared_ptr<const simframe::Frame> renderedLocked(const SimCamera& camera, int processorChannel);

    mutable std::mutex m_mutex;
    std::array<Cached, SimCamera::kProcessorChannels> m_cached{};
    std::array<Rendered, SimCamera::kProcessorChannels> m_rendered{};
    uint64_t m_nEncodes = 0;
};

// The process's frames: the processor is the process's one too.
PreviewFrames& previewFrames();
