// PNG through libpng's simplified interface, which reports errors by its result (no longjmp).
#include "FramePng.h"

#include <png.h>

namespace simframe {
namespace {

// Frees what libpng holds for a read that stops early; harmless after a finished one.
class ImageGuard {
public:
    explicit ImageGuard(png_image& image) : m_image(image) {}
    ~ImageGuard() { png_image_free(&m_image); }
    ImageGuard(const ImageGuard&) = delete;
    ImageGuard& operator=(const ImageGuard&) = delete;

private:
    png_image& m_image;
};

png_image rgbImage(int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return image;
}

} // namespace

std::string encodePng(const Frame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height * kColours)
        return {};
    png_image image = rgbImage(frame.width, frame.height);
    image.flags = PNG_IMAGE_FLAG_FAST; // a preview is written often and read once
    // Room for the worst case, so that the frame is compressed once.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::string bytes(size, '\0');
    const bool written = png_image_write_to_memory(&image, bytes.data(), &size, 0, frame.rgb.data(), 0, nullptr);
    png_image_free(&image);
    if (!written)
        return {};
    bytes.resize(size);
    return bytes;
}

std::optional<Frame> decodePng(const std::string& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const ImageGuard guard(image);
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    if (image.format != PNG_FORMAT_RGB || image.width == 0 || image.height == 0 ||
        image.width > static_cast<png_uint_32>(kFrameWidth * kMaxScale) ||
        image.height > static_cast<png_uint_32>(kFrameHeight * kMaxScale))
        return std::nullopt;
    Frame frame{static_cast<int>(image.width), static_cast<int>(image.height),
                std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr))
        return std::nullopt;
    return frame;
}

} // namespace simframe
