// Feeds one stream's appsrc with the served channel's frames, at the simulated frame rate: each
// frame is the preview's render of the values held when it is due, so a change shows in the
// next frame the encoder takes.
#pragma once

#include <gst/app/gstappsrc.h>

#include "FramePacer.h"
#include "I420Frames.h"

class SimCamera;

namespace rtsp {

// The simulated camera's frame rate, within what a stream is paced at.
int frameRateOf(const SimCamera& camera);

class FrameFeeder {
public:
    FrameFeeder(const SimCamera& camera, int processorChannel, int frameRate);

    // The frames' caps, for the appsrc; the caller owns them.
    GstCaps* caps() const;
    // Waits until the next frame is due, then pushes it to the source. The pacing follows a
    // change of the simulated frame rate; the caps keep the rate of the stream's start.
    void feed(GstAppSrc* source);

private:
    const SimCamera& m_camera;
    const int m_channel;
    const int m_startRate;
    FramePacer m_pacer;
    I420Frames m_frames;
};

} // namespace rtsp
