// Frames as PNG files, through libpng: lossless, so a decoded file equals the frame.
#pragma once

#include <optional>
#include <string>

#include "FrameImage.h"

namespace simframe {

// The frame as PNG bytes (8-bit RGB, fastest compression); empty when libpng fails.
std::string encodePng(const Frame& frame);
// The frame a PNG holds, when it is an 8-bit RGB image of at most kFrameWidth x kFrameHeight
// times kMaxScale in each direction; nothing for anything else or broken bytes.
constexpr int kMaxScale = 4;
std::optional<Frame> decodePng(const std::string& bytes);

} // namespace simframe
