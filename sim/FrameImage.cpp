// From the working image to the 8-bit frame.
#include "FrameImage.h"

#include <algorithm>

namespace simframe {

Frame quantise(const Image& image)
{
    constexpr float kFullScale = 255.0f;
    Frame frame{image.width, image.height, std::vector<uint8_t>(image.rgb.size())};
    std::transform(image.rgb.begin(), image.rgb.end(), frame.rgb.begin(), [](float v) {
        return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * kFullScale + 0.5f);
    });
    return frame;
}

} // namespace simframe
