// Feeds one stream's appsrc with the served channel's frames, at the simulated frame rate: each
// frame is the preview's render of the values held when it is due, so a change shows in the
// next frame the encoder takes.
#pragma once

#include <chrono>
#include <gst/app/gstappsrc.h>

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
    using Clock = std::chrono::steady_clock;

    // When the next frame is due; a stream fallen more than a frame behind starts its count anew.
    Clock::time_point nextDue();

    const SimCamera& m_camera;
    const int m_channel;
    const int m_frameRate;
    const Clock::duration m_period;
    Clock::time_point m_start;
    // Signed as the clock's count is: an unsigned count would make the duration arithmetic
    // unsigned, so a frame not yet due would look far behind and be sent at once.
    Clock::rep m_nFrames = 0;
};

} // namespace rtsp
