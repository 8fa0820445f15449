// When a stream's frames are due: one per period from the stream's start, so that the rate holds
// however long each frame took; a stream fallen more than a frame behind (a stalled client, a
// loaded machine) starts its count anew instead of sending the missed frames in a burst.
#pragma once

#include <chrono>

namespace rtsp {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(int frameRate) : m_rate(frameRate), m_period(periodOf(frameRate)) {}

    int rate() const { return m_rate; }
    // A new rate starts the count anew: the next frame is due at once, the ones after it a new
    // period apart.
    void setRate(int frameRate)
    {
        if (frameRate == m_rate)
            return;
        m_rate = frameRate;
        m_period = periodOf(frameRate);
        m_nFrames = 0;
    }

    // When the next frame is due, seen at now.
    Clock::time_point nextDue(Clock::time_point now)
    {
        if (m_nFrames == 0 || now - due() > m_period) {
            m_start = now;
            m_nFrames = 0;
        }
        return due();
    }

    // The frame that was due has been sent.
    void sent() { ++m_nFrames; }

private:
    static Clock::duration periodOf(int frameRate)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / frameRate;
    }
    Clock::time_point due() const { return m_start + m_period * m_nFrames; }

    int m_rate;
    Clock::duration m_period;
    Clock::time_point m_start;
    // Signed as the clock's count is: an unsigned count would make the duration arithmetic
    // unsigned, so a frame not yet due would look far behind and be sent at once.
    Clock::rep m_nFrames = 0;
};

} // namespace rtsp
