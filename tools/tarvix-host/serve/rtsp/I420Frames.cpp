// The conversion is GStreamer's own (GstVideoConverter, which videoconvert runs), with its
// defaults: BT.601 at this size, chroma averaged over each 2x2 block.
#include "I420Frames.h"

#include <cstdint>

namespace rtsp {

namespace {

// GStreamer's RGB rows are padded to 4 bytes; the frames' are not, so they must need none.
static_assert(simframe::kFrameWidth * simframe::kColours % 4 == 0, "RGB rows of the frame need padding");

} // namespace

I420Frames::I420Frames()
{
    gst_video_info_set_format(&m_rgb, GST_VIDEO_FORMAT_RGB, simframe::kFrameWidth, simframe::kFrameHeight);
    gst_video_info_set_format(&m_i420, GST_VIDEO_FORMAT_I420, simframe::kFrameWidth, simframe::kFrameHeight);
    m_converter = gst_video_converter_new(&m_rgb, &m_i420, nullptr);
}

I420Frames::~I420Frames()
{
    if (m_converted != nullptr)
        gst_buffer_unref(m_converted);
    if (m_converter != nullptr)
        gst_video_converter_free(m_converter);
}

GstCaps* I420Frames::caps(int frameRate) const
{
    GstVideoInfo info = m_i420;
    info.fps_n = frameRate;
    info.fps_d = 1;
    return gst_video_info_to_caps(&info);
}

bool I420Frames::convert(const simframe::Frame& frame)
{
    auto* data = const_cast<uint8_t*>(frame.rgb.data());
    GstBuffer* rgb = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, data, frame.rgb.size(), 0,
                                                 frame.rgb.size(), nullptr, nullptr);
    GstBuffer* i420 = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&m_i420), nullptr);
    GstVideoFrame in;
    GstVideoFrame out;
    const bool mappedIn = gst_video_frame_map(&in, &m_rgb, rgb, GST_MAP_READ);
    const bool mappedOut = mappedIn && gst_video_frame_map(&out, &m_i420, i420, GST_MAP_WRITE);
    if (mappedOut) {
        gst_video_converter_frame(m_converter, &in, &out);
        gst_video_frame_unmap(&out);
    }
    if (mappedIn)
        gst_video_frame_unmap(&in);
    gst_buffer_unref(rgb);
    if (!mappedOut) {
        gst_buffer_unref(i420);
        return false;
    }
    if (m_converted != nullptr)
        gst_buffer_unref(m_converted);
    m_converted = i420;
    return true;
}

GstBuffer* I420Frames::bufferOf(std::shared_ptr<const simframe::Frame> frame)
{
    if (m_converter == nullptr || !frame || frame->rgb.size() != GST_VIDEO_INFO_SIZE(&m_rgb))
        return nullptr;
    if (frame != m_source) {
        m_source = nullptr;
        if (!convert(*frame))
            return nullptr;
        m_source = std::move(frame);
    }
    // The new buffer shares the picture's memory; only its timestamps are its own.
    return gst_buffer_copy(m_converted);
}

} // namespace rtsp
