// The glyphs of the scene font, one row of five bits per line (the high bit is the left pixel).
#include "SceneFont.h"

#include <cstdint>

namespace simframe {
namespace {

// Draws text into an Image as solid squares, from a fixed table of bit patterns. drawText walks
// the string and looks up each character with glyphOf; drawGlyph turns each set bit into a square
// of scale by scale pixels, and fillSquare writes the part of it that lies inside the picture. The
// only state that outlasts a call is the picture, since the table is constant.
struct Glyph {
    char character;
    uint8_t rows[kGlyphHeight];
};

// Holds capitals, digits and four marks, with no lower case and no space. The order is free,
// because the lookup compares characters and does not index by them. A new glyph needs its rows
// from top to bottom.
constexpr Glyph kGlyphs[] = {
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11110}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    {'/', {0b00001, 0b00010, 0b00010, 0b00100, 0b01000, 0b01000, 0b10000}},
};

// The pointer leads into the constant table, so it stays valid and the caller must not free it.
// The search is linear, which suits a table this small.
const Glyph* glyphOf(char character)
{
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.character == character)
            return &glyph;
    }
    // Reached for a space or a lower-case letter, for example; the caller has to check for it.
    return nullptr;
}

// Overwrites the pixels without blending. A size of zero or less draws nothing.
void fillSquare(Image& image, int x, int y, int size, const float colour[kColours])
{
    for (int row = y; row < y + size; ++row) {
        for (int column = x; column < x + size; ++column) {
            // Clips pixel by pixel, so a square partly outside still shows its inner part, and
            // coordinates may be negative. The test must come before at(), which is then asked
            // only for pixels of the picture.
            if (row < 0 || row >= image.height || column < 0 || column >= image.width)
                continue;
            float* pixel = image.at(column, row);
            for (int c = 0; c < kColours; ++c)
                pixel[c] = colour[c];
        }
    }
}

void drawGlyph(Image& image, int x, int y, int scale, const Glyph& glyph, const float colour[kColours])
{
    for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
            // Column 0 tests the highest of the five bits, 0b10000, and column 4 the lowest. The
            // top row of J, 0b00111, thus fills columns 2 to 4; at scale 3 and x = 10 they start
            // at 16, 19 and 22.
            if (glyph.rows[row] & (1u << (kGlyphWidth - 1 - column)))
                fillSquare(image, x + column * scale, y + row * scale, scale, colour);
        }
    }
}

} // namespace

// x and y give the top left corner of the first character's cell. The text stays on one line:
// nothing wraps, and a newline is a character without a glyph.
void drawText(Image& image, int x, int y, int scale, const std::string& text, const float colour[kColours])
{
    for (char character : text) {
        if (const Glyph* glyph = glyphOf(character))
            drawGlyph(image, x, y, scale, *glyph, colour);
        // Moves on even when no glyph was found, so a space or an unknown character leaves a gap
        // one character wide and the rest keeps its place.
        x += kGlyphAdvance * scale;
    }
}

} // namespace simframe
