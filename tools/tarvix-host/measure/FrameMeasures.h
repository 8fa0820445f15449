// Picture quality as numbers, measured on the visible scene's chart, grey ramp, flat grey patch
// and line pattern in a frame of the simulated camera.
#pragma once

#include <array>
#include <vector>

#include "FrameImage.h"
#include "TestScene.h"

struct Measurement {
    // CIEDE2000 of each patch's mean colour from its published one, in the chart's order.
    std::array<double, simframe::kChartPatches> patches{};
    double colourMean = 0;
    double colourMax = 0;
    // Mean over standard deviation of the flat grey patch's luma, 20 log10; infinite when
    // every pixel of it is alike.
    double snrDb = 0;
    // The mean luma of the grey ramp where it holds each of toneLevels().
    std::vector<double> tone;
    // Michelson contrast of the finest lines' luma: 1 full, 0 none left.
    double sharpness = 0;
};

// The patches of the largest colour error, largest first (the earlier patch first between
// equal ones): count of them, or all where the chart has fewer.
std::vector<int> worstPatches(const Measurement& measured, size_t count);

// The chart's grey levels (its neutral patches' luma), darkest first: the ramp's steps.
const std::vector<int>& toneLevels();

// The figures of a frame of the visible scene, unmirrored and at the wide end of the zoom;
// throws std::invalid_argument for a frame of another size.
Measurement measureFrame(const simframe::Frame& frame);
