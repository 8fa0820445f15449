// The effect table: which processor value changes the picture how and how much, in the order
// the stages run (optics, sensor, processing, output).
#include "FrameEffects.h"

#include "FrameStages.h"
#include "IaCommands.h"

namespace simframe {
namespace {

// The commands, as the layer receives them (a key's command where the two differ).
using namespace iacmd;

constexpr int32_t kOn = 1;
constexpr int32_t kAutoMode = 0;
constexpr int32_t kManualMode = 1;
constexpr int32_t kExposureAuto = 0;
constexpr int32_t kExposureShutterPriority = 1;
constexpr int32_t kExposureIrisPriority = 2;
constexpr int32_t kExposureManual = 3;
constexpr int32_t kWbManual = 4;
constexpr int32_t kDayNightAuto = 0;
constexpr int32_t kDayNightNight = 2;
constexpr int32_t kDayNightTimed = 3;
constexpr int32_t kNominalShutter = 6; // 1/50 s
constexpr int32_t kIronPalette = 2;
// The zoom motor's travel, wide to tele end, spans 15 steps of magnification.
constexpr int32_t kZoomWide = 16384;
constexpr int32_t kZoomTele = 31424;
constexpr float kZoomPerPosition = 15.0f / (kZoomTele - kZoomWide);
// Sliders run 0..100 around 50; strengths 0..100.
constexpr int32_t kMiddle = 50;
constexpr float kPerStrength = 0.01f;
constexpr float kDoublingPerSlider = 1.0f / 50; // gains and chroma: 0 halves (or greys), 100 doubles
constexpr float kBrightnessPerStep = 0.005f;    // offset of full scale
constexpr float kSharpnessPerStep = 0.04f;
// The automatic exposure keeps the level (exponent 0); a fixed shutter sets it (exponent 1).
constexpr float kHeldLevel = 0.0f;
constexpr float kFollowedLevel = 1.0f;

const std::vector<Effect> kEffects = {
    {"zoom", kZoomPosition, kZoomWide, kZoomPerPosition, kAlways, kAlways, zoomIn},
    {"auto exposure", kMaxShutter, kNominalShutter, kHeldLevel, kAlways, {kExposureMode, kExposureAuto}, expose},
    {"iris priority exposure", kMaxShutter, kNominalShutter, kHeldLevel, kAlways,
     {kExposureMode, kExposureIrisPriority}, expose},
    {"shutter priority exposure", kFixShutter, kNominalShutter, kFollowedLevel, kAlways,
     {kExposureMode, kExposureShutterPriority}, expose},
    {"manual exposure", kFixShutter, kNominalShutter, kFollowedLevel, kAlways,
     {kExposureMode, kExposureManual}, expose},
    {"night by the sensor", kDayNightState, 0, 1, kAlways, {kDayNightMode, kDayNightAuto}, nightVision},
    {"night by the sensor, timed", kDayNightState, 0, 1, kAlways, {kDayNightMode, kDayNightTimed}, nightVision},
    {"night forced", kDayNightMode, 0, 1, kAlways, {kDayNightMode, kDayNightNight}, nightVision},
    {"infrared light, smart", kIrSmartStrength, 0, kPerStrength, {kIrSwitch, kOn}, {kIrMode, kAutoMode},
     infraredLight},
    {"infrared light, manual", kIrManualStrength, 0, kPerStrength, {kIrSwitch, kOn}, {kIrMode, kManualMode},
     infraredLight},
    {"red gain", kRedGain, kMiddle, kDoublingPerSlider, kAlways, {kWbMode, kWbManual}, redGain},
    {"blue gain", kBlueGain, kMiddle, kDoublingPerSlider, kAlways, {kWbMode, kWbManual}, blueGain},
    {"3D noise reduction, auto", k3dNrAuto, 0, kPerStrength, {k3dNrSwitch, kOn}, {k3dNrMode, kAutoMode},
     temporalNoiseReduction},
    {"3D noise reduction, manual", k3dNrManual, 0, kPerStrength, {k3dNrSwitch, kOn},
     {k3dNrMode, kManualMode}, temporalNoiseReduction},
    {"sensor noise", kNoCommand, 0, 0, kAlways, kAlways, sensorNoise},
    {"2D noise reduction, auto", k2dNrAuto, 0, kPerStrength, {k2dNrSwitch, kOn}, {k2dNrMode, kAutoMode},
     spatialNoiseReduction},
    {"2D noise reduction, manual", k2dNrManual, 0, kPerStrength, {k2dNrSwitch, kOn},
     {k2dNrMode, kManualMode}, spatialNoiseReduction},
    {"wide dynamic range", kWdrStrength, 0, kPerStrength, {kWdrMode, kOn}, kAlways, wideDynamicRange},
    {"sensor range", kNoCommand, 0, 0, kAlways, kAlways, clipRange},
    {"defog", kDefogStrength, 0, kPerStrength, {kDefogSwitch, kOn}, kAlways, defog},
    {"saturation", kSaturation, kMiddle, kDoublingPerSlider, kAlways, kAlways, saturate},
    {"contrast", kContrast, kMiddle, kDoublingPerSlider, kAlways, kAlways, contrast},
    {"brightness", kBrightness, kMiddle, kBrightnessPerStep, kAlways, kAlways, brighten},
    {"sharpness", kSharpness, kMiddle, kSharpnessPerStep, kAlways, kAlways, sharpen},
    {"palette", kPalette, kIronPalette, 1, kAlways, kAlways, falseColour},
    {"mirror", kMirror, 0, 1, kAlways, kAlways, mirror},
};

// The processor's value of cmd, or fallback when it holds none.
int32_t heldOr(const Settings& settings, u32 cmd, int32_t fallback)
{
    const auto held = settings.find(cmd);
    return held == settings.end() ? fallback : held->second;
}

bool holds(const Settings& settings, const Gate& gate)
{
    return gate.cmd == kNoCommand || heldOr(settings, gate.cmd, 0) == gate.value;
}

// The sensor noise at the nominal exposure, in a well-lit scene: a third of a step of 8 bits.
constexpr float kBaseNoise = 0.35f / 255;
// A thermal core filters its detector's temporal noise before it hands out its picture: what
// is left is a small share of one temperature level, which the palette, reading whole levels,
// shows only where a value lies near the middle between two.
constexpr float kThermalCoreNoise = 0.1f / 255;

} // namespace

float amountOf(const Effect& effect, int32_t value)
{
    return static_cast<float>(static_cast<int64_t>(value) - effect.neutral) * effect.strength;
}

const std::vector<Effect>& effectTable() { return kEffects; }

namespace {

// The table run over the scene; what is left to do waits in the pass.
void run(Pass& pass, const Settings& settings)
{
    for (const Effect& effect : kEffects) {
        if (!holds(settings, effect.on) || !holds(settings, effect.mode))
            continue;
        const int32_t value = effect.cmd == kNoCommand ? effect.neutral : heldOr(settings, effect.cmd, effect.neutral);
        effect.stage(pass, effect, value);
    }
}

float noiseOf(const Scene& scene) { return scene.thermal ? kThermalCoreNoise : kBaseNoise; }

} // namespace

Image applyEffects(const Scene& scene, const Settings& settings)
{
    Pass pass(scene, noiseOf(scene));
    run(pass, settings);
    return std::move(settled(pass));
}

Frame renderScene(const Scene& scene, const Settings& settings)
{
    Pass pass(scene, noiseOf(scene));
    run(pass, settings);
    return finished(pass);
}

Image unmodifiedPicture(const Scene& scene)
{
    Pass pass(scene, 0.0f);
    run(pass, {});
    return std::move(settled(pass));
}

} // namespace simframe
