// Built without gst-rtsp-server: serve offers no stream and ONVIF says so.
#include "RtspStream.h"

namespace rtsp {

struct LiveStream::Server {};

bool streamBuilt() { return false; }

LiveStream::LiveStream(const SimCamera&, const StreamSettings&)
    : m_problem("this program was built without gst-rtsp-server")
{
}

LiveStream::~LiveStream() = default;

bool LiveStream::valid() const { return false; }

int LiveStream::port() const { return 0; }

const std::string& LiveStream::problem() const { return m_problem; }

} // namespace rtsp
