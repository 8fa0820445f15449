// The pictures of the simulated camera: a working image in floating point and the 8-bit frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simframe {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 360;
constexpr int kColours = 3; // red, green, blue, interleaved

// A rectangle of the frame, in pixels.
struct Region {
    int x;
    int y;
    int width;
    int height;
};

// Linear light, 0 black and 1 the sensor's full scale; scene values above 1 are highlights
// that only wide dynamic range brings back.
struct Image {
    int width = kFrameWidth;
    int height = kFrameHeight;
    std::vector<float> rgb = std::vector<float>(static_cast<size_t>(kFrameWidth) * kFrameHeight * kColours);

    float* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * kColours]; }
    const float* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * kColours]; }
};

// What leaves the processor: 8-bit RGB, rows top to bottom.
struct Frame {
    int width = kFrameWidth;
    int height = kFrameHeight;
    std::vector<uint8_t> rgb;

    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * kColours]; }
};

// Rounds and clips every value to 0..255.
Frame quantise(const Image& image);
// The same for length values, from in to out.
void quantiseRow(const float* in, uint8_t* out, size_t length);

} // namespace simframe
