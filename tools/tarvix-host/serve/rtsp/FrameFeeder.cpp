#include "FrameFeeder.h"

#include <cstdint>
#include <memory>
#include <thread>

#include "FrameImage.h"
#include "PreviewFrames.h"

namespace rtsp {

namespace {

// GStreamer's RGB rows are padded to 4 bytes; the frames' are not, so they must need none.
static_assert(simframe::kFrameWidth * simframe::kColours % 4 == 0, "RGB rows of the frame need padding");

using HeldFrame = std::shared_ptr<const simframe::Frame>;

void releaseFrame(gpointer held) { delete static_cast<HeldFrame*>(held); }

} // namespace

FrameFeeder::FrameFeeder(const SimCamera& camera, int processorChannel, int frameRate)
    : m_camera(camera), m_channel(processorChannel), m_frameRate(frameRate), m_pacer(frameRate)
{
}

GstCaps* FrameFeeder::caps() const
{
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width", G_TYPE_INT,
                               simframe::kFrameWidth, "height", G_TYPE_INT, simframe::kFrameHeight, "framerate",
                               GST_TYPE_FRACTION, m_frameRate, 1, nullptr);
}

void FrameFeeder::feed(GstAppSrc* source)
{
    std::this_thread::sleep_until(m_pacer.nextDue(FramePacer::Clock::now()));
    HeldFrame frame = previewFrames().rgbFrame(m_camera, m_channel);
    if (!frame || frame->width != simframe::kFrameWidth || frame->height != simframe::kFrameHeight) {
        gst_app_src_end_of_stream(source);
        return;
    }
    // The buffer keeps the cached frame alive: an unchanged frame costs no copy.
    const gsize size = frame->rgb.size();
    auto* data = const_cast<uint8_t*>(frame->rgb.data());
    GstBuffer* buffer =
        gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, data, size, 0, size, new HeldFrame(std::move(frame)), releaseFrame);
    GST_BUFFER_DURATION(buffer) = GST_SECOND / static_cast<GstClockTime>(m_frameRate);
    gst_app_src_push_buffer(source, buffer);
    m_pacer.sent();
}

} // namespace rtsp
