// A 5x7 bitmap font for the labels of the test scene: capitals, digits, space and - . : /
#pragma once

#include <string>

#include "FrameImage.h"

namespace simframe {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = kGlyphWidth + 1;

// Draws text with its top left at (x, y), each font pixel a scale x scale square of the colour;
// characters outside the font are drawn as spaces, pixels outside the image are left out.
void drawText(Image& image, int x, int y, int scale, const std::string& text, const float colour[kColours]);

} // namespace simframe
