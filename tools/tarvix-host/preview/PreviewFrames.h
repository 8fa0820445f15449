// The simulated camera's frame, rendered once per state of the processor and encoded once per
// state and format: the page's preview and snapshot share it, and a frame is made again only
// when a value it is made from has changed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "FrameImage.h"
#include "SimCamera.h"

enum class FrameFormat { Png, Jpeg };
constexpr size_t kFrameFormats = 2;

struct EncodedFrame {
    int width;
    int height;
    std::string bytes; // empty when the frame could not be encoded
};

class PreviewFrames {
public:
    // The frame of the processor channel as its held values make it now; null for a channel the
    // processor does not have.
    std::shared_ptr<const EncodedFrame> frame(const SimCamera& camera, int processorChannel,
                                              FrameFormat format = FrameFormat::Png);
    // The same frame unencoded (8-bit RGB rows), for the stream: rendered once per state as well.
    std::shared_ptr<const simframe::Frame> rgbFrame(const SimCamera& camera, int processorChannel);
    // Frames encoded so far, in any format.
    uint64_t encodes() const;

private:
    struct Cached {
        uint64_t version;
        std::shared_ptr<const simframe::Frame> rendered;
        std::array<std::shared_ptr<const EncodedFrame>, kFrameFormats> encoded;
    };

    // The channel's entry, rendered for its current state; the mutex is held.
    Cached& currentLocked(const SimCamera& camera, int processorChannel);

    mutable std::mutex m_mutex;
    std::array<Cached, SimCamera::kProcessorChannels> m_cached{};
    uint64_t m_nEncodes = 0;
};

// The process's frames: the processor is the process's one too.
PreviewFrames& previewFrames();
