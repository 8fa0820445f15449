// The synthetic scenes the simulated camera looks at, drawn in code: a test chart for the
// visible channel and a heat picture for the thermal one, with the regions tests measure.
#pragma once

#include <cstdint>

#include "FrameImage.h"

namespace simframe {

constexpr int kThermalChannel = 1; // the processor's second channel

struct Scene {
    Image image;
    // The image holds temperatures (0 cold to 1 hot, equal in the three colours) that a
    // palette turns into false colour.
    bool thermal;
};

// The scene of a processor channel, drawn once and kept.
const Scene& sceneOf(int channel);

// Regions of the visible scene.
constexpr int kChartColumns = 6;
constexpr int kChartRows = 4;
constexpr int kChartPatches = kChartColumns * kChartRows;
// A patch of the 24-patch colour chart, row by row from the top left (dark skin first,
// black last), without its edges.
Region chartPatch(int index);
// A patch's name and its published colour, 8-bit sRGB.
struct ChartColour {
    const char* name;
    uint8_t srgb[kColours];
};
const ChartColour& chartColour(int index);
constexpr int kWhitePatch = 18;
constexpr int kGreyPatch = 21; // middle grey, flat: where noise is measured
constexpr Region kGreyRamp{16, 204, 270, 24};
constexpr Region kLinePattern{16, 236, 270, 60};
// The block of the line pattern with the finest lines: one light and one dark column each.
Region finestLines();
constexpr Region kLabel{10, 306, 180, 30};
constexpr Region kBrightWindow{310, 16, 160, 160};
constexpr Region kHazeView{310, 196, 160, 148};
constexpr Region kDarkCorner{480, 196, 144, 148};
constexpr Region kColourBars{480, 16, 144, 160};

} // namespace simframe
