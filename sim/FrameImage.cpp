// From the working image to the 8-bit frame.
#include "FrameImage.h"

#include <algorithm>

namespace simframe {

Frame quantise(const Image& image)
{
    constexpr float kFullScale = 255.0f;
    Frame frame{image.width, image.height, std::vector<uint8_t>(image.rgb.size())};
    constexpr int kLargestLevel = 255;
    // Clipped as integers, which lets the loop vectorise; the stages keep values far inside
    // the range of int.
    std::transform(image.rgb.begin(), image.rgb.end(), frame.rgb.begin(), [](float v) {
        int level = static_cast<int>(v * kFullScale + 0.5f);
        level = level < 0 ? 0 : level;
        level = level > kLargestLevel ? kLargestLevel : level;
        return static_cast<uint8_t>(level);
    });
    return frame;
}

} // namespace simframe
