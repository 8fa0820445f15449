// The picture stages the effect table chooses from, and the pass they work on.
#pragma once

#include "FrameEffects.h"
#include "FrameRows.h"

namespace simframe {

struct Pass {
    Pass(const Scene& scene, float noise) : scene(scene), noise(noise) {}

    const Scene& scene;
    // Standard deviation of the sensor noise, full scale: set before it is added, read by noise
    // reduction.
    float noise;
    bool night = false; // monochrome infrared picture: colour stages leave it alone
    // The stages' work not done yet, in the table's order: made row by row when a stage needs
    // the whole picture or the frame is made.
    std::vector<Segment> pending = std::vector<Segment>(1);
    Image image{kFrameWidth, kFrameHeight, {}}; // empty until a stage needs it: the picture is the scene
};

// The pass's picture with every change so far made.
Image& settled(Pass& pass);
// The 8-bit frame of the pass: the pending changes, rounding and clipping in one pass.
Frame finished(Pass& pass);

// Optics and sensor.
void zoomIn(Pass& pass, const Effect& effect, int32_t zoomPosition);
void expose(Pass& pass, const Effect& effect, int32_t shutterIndex);
void nightVision(Pass& pass, const Effect& effect, int32_t state);
void infraredLight(Pass& pass, const Effect& effect, int32_t strength);
void redGain(Pass& pass, const Effect& effect, int32_t gain);
void blueGain(Pass& pass, const Effect& effect, int32_t gain);
void temporalNoiseReduction(Pass& pass, const Effect& effect, int32_t strength);
void sensorNoise(Pass& pass, const Effect& effect, int32_t);
// Processing.
void spatialNoiseReduction(Pass& pass, const Effect& effect, int32_t strength);
void wideDynamicRange(Pass& pass, const Effect& effect, int32_t strength);
void clipRange(Pass& pass, const Effect& effect, int32_t);
void defog(Pass& pass, const Effect& effect, int32_t strength);
void saturate(Pass& pass, const Effect& effect, int32_t saturation);
void contrast(Pass& pass, const Effect& effect, int32_t contrast);
void brighten(Pass& pass, const Effect& effect, int32_t brightness);
void sharpen(Pass& pass, const Effect& effect, int32_t sharpness);
void falseColour(Pass& pass, const Effect& effect, int32_t palette);
void mirror(Pass& pass, const Effect& effect, int32_t mirrorMode);

} // namespace simframe
