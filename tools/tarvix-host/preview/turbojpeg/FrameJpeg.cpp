// JPEG through the TurboJPEG interface, which reports errors by its result.
#include "FrameJpeg.h"

#include <turbojpeg.h>

namespace {

// The compressor and the buffer it allocates, freed however the encode ends.
struct Compressor {
    tjhandle handle = tjInitCompress();
    unsigned char* bytes = nullptr;
    ~Compressor()
    {
        tjFree(bytes);
        if (handle)
            tjDestroy(handle);
    }
};

} // namespace

bool jpegEncoderBuilt() { return true; }

std::string encodeJpeg(const simframe::Frame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height * simframe::kColours)
        return {};
    Compressor compressor;
    if (!compressor.handle)
        return {};
    unsigned long size = 0;
    if (tjCompress2(compressor.handle, frame.rgb.data(), frame.width, 0, frame.height, TJPF_RGB, &compressor.bytes,
                    &size, TJSAMP_420, kJpegQuality, TJFLAG_ACCURATEDCT) != 0)
        return {};
    return std::string(reinterpret_cast<const char*>(compressor.bytes), size);
}
