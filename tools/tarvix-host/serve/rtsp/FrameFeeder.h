// Feeds one stream's appsrc with the served channel's frames, at the simulated frame rate: each
// frame is the preview's render of the values held when it is due, so a change shows in the
// next frame the encoder takes.
#pragma once

#include <gst/app/gstappsrc.h>

#include "FramePacer.h"

class SimCamera;

namespace rtsp {

class FrameFeeder {
public:
    FrameFeeder(const SimCamera& camera, int processorChannel, int frameRate);

    // The raw frames' caps, for the appsrc; the caller owns them.
    GstCaps* caps() const;
    // Waits until the next frame is due, then pushes it (without a copy) to the source.
    void feed(GstAppSrc* source);

private:
    const SimCamera& m_camera;
    const int m_channel;
    const int m_frameRate;
    FramePacer m_pacer;
};

} // namespace rtsp
