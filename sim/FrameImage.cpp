// From the working image to the 8-bit frame.
#include "FrameImage.h"

#include <algorithm>

namespace simframe {
namespace {

constexpr float kFullScale = 255.0f;
constexpr int kLargestLevel = 255;

} // namespace

void quantiseRow(const float* in, uint8_t* out, size_t length)
{
    // Clipped as integers, which lets the loop vectorise; the stages keep values far inside
    // the range of int.
    std::transform(in, in + length, out, [](float v) {
        int level = static_cast<int>(v * kFullScale + 0.5f);
        level = level < 0 ? 0 : level;
        level = level > kLargestLevel ? kLargestLevel : level;
        return static_cast<uint8_t>(level);
    });
}

Frame quantise(const Image& image)
{
    Frame frame{image.width, image.height, std::vector<uint8_t>(image.rgb.size())};
    quantiseRow(image.rgb.data(), frame.rgb.data(), image.rgb.size());
    return frame;
}

} // namespace simframe
