/*
 * Each call of feed sleeps until the pacer's due time, fetches the channel's RGB render, has it
 * converted to I420 and pushes it. A frame that is missing, of another size or not convertible
 * ends the stream instead.
 */
#include "FrameFeeder.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "PreviewFrames.h"
#include "SimCamera.h"

namespace rtsp {

namespace {

// The simulated camera keeps both processor channels at one frame rate.
constexpr size_t kFrameRateChannel = 0;
constexpr int kMinFrameRate = 1;
constexpr int kMaxFrameRate = 120;

} // namespace

int frameRateOf(const SimCamera& camera)
{
    const std::vector<int32_t> rates = camera.frameRates();
    const int rate = rates.size() > kFrameRateChannel ? rates[kFrameRateChannel] : kMinFrameRate;
    // Never below 1, since the pacer's period and the buffer's duration divide by it: 0 gives 1,
    // 200 gives 120.
    return std::min(std::max(rate, kMinFrameRate), kMaxFrameRate);
}

FrameFeeder::FrameFeeder(const SimCamera& camera, int processorChannel, int frameRate)
    : m_camera(camera), m_channel(processorChannel), m_startRate(frameRate), m_pacer(frameRate)
{
}

GstCaps* FrameFeeder::caps() const { return m_frames.caps(m_startRate); }

void FrameFeeder::feed(GstAppSrc* source)
{
    // Comes before nextDue, which after a change returns the present moment.
    m_pacer.setRate(frameRateOf(m_camera));
    std::this_thread::sleep_until(m_pacer.nextDue(FramePacer::Clock::now()));
    std::shared_ptr<const simframe::Frame> frame = previewFrames().rgbFrame(m_camera, m_channel);
    const bool fits = frame && frame->width == simframe::kFrameWidth && frame->height == simframe::kFrameHeight;
    GstBuffer* buffer = fits ? m_frames.bufferOf(std::move(frame)) : nullptr;
    if (buffer == nullptr) {
        gst_app_src_end_of_stream(source);
        return;
    }
    // 40 ms at 25 frames a second; set before the push, which takes ownership of the buffer.
    GST_BUFFER_DURATION(buffer) = GST_SECOND / static_cast<GstClockTime>(m_pacer.rate());
    gst_app_src_push_buffer(source, buffer);
    m_pacer.sent();
}

} // namespace rtsp
