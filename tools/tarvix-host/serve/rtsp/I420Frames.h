// The encoder's input, I420, made from the preview's RGB frame once per frame rendered: while the
// channel's values hold, every frame the stream sends shares the one converted picture instead of
// converting it again.
#pragma once

#include <gst/video/video.h>
#include <memory>

#include "FrameImage.h"

namespace rtsp {

class I420Frames {
public:
    I420Frames();
    ~I420Frames();
    I420Frames(const I420Frames&) = delete;
    I420Frames& operator=(const I420Frames&) = delete;

    // The I420 frames' caps at frameRate, for the appsrc; the caller owns them.
    GstCaps* caps(int frameRate) const;
    // A new buffer on the I420 picture of frame (converted when frame is not the last one asked
    // for); null when the converter could not be made.
    GstBuffer* bufferOf(std::shared_ptr<const simframe::Frame> frame);

private:
    bool convert(const simframe::Frame& frame);

    GstVideoInfo m_rgb;
    GstVideoInfo m_i420;
    GstVideoConverter* m_converter = nullptr;
    // Held so that the address compared is never that of a later frame.
    std::shared_ptr<const simframe::Frame> m_source;
    GstBuffer* m_converted = nullptr;
};

} // namespace rtsp
