// The picture stages: each changes the pass's picture (or leaves a change of its rows, or sets its
// noise still to come) by one value.
#include "FrameStages.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace simframe {
namespace {

constexpr size_t kPixels = static_cast<size_t>(kFrameWidth) * kFrameHeight;

// Rec. 601 luma weights.
constexpr float kLumaRed = 0.299f;
constexpr float kLumaGreen = 0.587f;
constexpr float kLumaBlue = 0.114f;

float lumaOf(const float* pixel) { return kLumaRed * pixel[0] + kLumaGreen * pixel[1] + kLumaBlue * pixel[2]; }

// Point-by-point changes wait in the pass until the picture is needed.
void laterRow(Pass& pass, RowChange change) { pass.pending.back().changes.push_back(std::move(change)); }

// A change that works on its row in place: the row is copied to out first where it is not there.
template <typename Change> void laterInPlace(Pass& pass, Change change)
{
    laterRow(pass, [change](const float* in, float* out, int y, size_t length) {
        if (in != out)
            std::copy(in, in + length, out);
        change(out, y, length);
    });
}

template <typename Change> void eachPixel(Pass& pass, Change change)
{
    laterInPlace(pass, [change](float* row, int, size_t length) {
        for (size_t i = 0; i < length; i += kColours)
            change(&row[i]);
    });
}

template <typename Change> void eachValue(Pass& pass, Change change)
{
    laterRow(pass, [change](const float* in, float* out, int, size_t length) {
        for (size_t i = 0; i < length; ++i)
            out[i] = change(in[i]);
    });
}

size_t rowLengthOf(const Image& image) { return static_cast<size_t>(image.width) * kColours; }

// A blur starts a new part of the picture's way; the changes after it follow it.
void moveTowardsBlur(Pass& pass, float weight, float edge) { pass.pending.push_back(Segment{Blur{weight, edge}, {}}); }

// The picture between pixels, edges repeated.
void sampleBilinear(const Image& from, float x, float y, float* out)
{
    const int x0 = std::clamp(static_cast<int>(std::floor(x)), 0, from.width - 1);
    const int y0 = std::clamp(static_cast<int>(std::floor(y)), 0, from.height - 1);
    const int x1 = std::min(x0 + 1, from.width - 1);
    const int y1 = std::min(y0 + 1, from.height - 1);
    const float fx = std::clamp(x - static_cast<float>(x0), 0.0f, 1.0f);
    const float fy = std::clamp(y - static_cast<float>(y0), 0.0f, 1.0f);
    for (int c = 0; c < kColours; ++c) {
        const float top = from.at(x0, y0)[c] * (1 - fx) + from.at(x1, y0)[c] * fx;
        const float bottom = from.at(x0, y1)[c] * (1 - fx) + from.at(x1, y1)[c] * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
}

// Shutter indices as the processor counts them, from the slowest: exposure in seconds.
constexpr std::array<float, 18> kShutterSeconds = {1.0f,        1 / 3.0f,     1 / 6.0f,    1 / 12.0f,   1 / 25.0f,
                                                   1 / 30.0f,   1 / 50.0f,    1 / 60.0f,   1 / 100.0f,  1 / 120.0f,
                                                   1 / 250.0f,  1 / 500.0f,   1 / 1000.0f, 1 / 2000.0f, 1 / 4000.0f,
                                                   1 / 10000.0f, 1 / 50000.0f, 1 / 100000.0f};
// The scene is lit for this exposure; shorter ones need gain, which brings noise.
constexpr float kNominalSeconds = 1 / 50.0f;

// Night: the sensor sees infrared, where foliage and skin are bright; without its light the
// scene is dim and the gain that lifts it is noisy.
constexpr float kInfraredRed = 0.5f;
constexpr float kInfraredGreen = 0.35f;
constexpr float kInfraredBlue = 0.15f;
constexpr float kNightAmbient = 0.25f;
constexpr float kNightNoiseGain = 3.0f;
// The infrared lamp at full strength lights the centre four times brighter than the ambient
// light, less towards the corners.
constexpr float kInfraredGain = 3.0f;
constexpr float kInfraredFalloff = 0.6f;

// Spatial noise reduction smooths differences up to this many noise deviations (and at least
// kLeastNoiseEdge), leaving larger ones: edges.
constexpr float kNoiseEdgeDeviations = 4.0f;
constexpr float kLeastNoiseEdge = 2.0f / 255;

// Temporal noise reduction at full strength averages away this share of the noise: on a still
// scene it has many frames to average.
constexpr float kTemporalShare = 0.9f;

// Wide dynamic range: lift by kWdrLift, then compress to full scale at kWdrWhite.
constexpr float kWdrLift = 2.0f;
constexpr float kWdrWhite = 8.0f;

// Defog: the dark channel estimates the haze; the air light it removes, and the least
// transmission it assumes.
constexpr float kAirLight = 0.85f;
constexpr float kDefogDepth = 0.6f;
constexpr float kLeastTransmission = 0.1f;

// Sharpness below neutral softens: at most the full blur.
constexpr float kMostSoftening = -1.0f;

// Thermal palettes by index: control points from cold to hot.
struct PalettePoint {
    float t;
    float r, g, b;
};
using Palette = std::vector<PalettePoint>;
const std::vector<Palette>& palettes()
{
    static const std::vector<Palette> table = {
        {{0, 0, 0, 0}, {1, 1, 1, 1}}, // white hot
        {{0, 1, 1, 1}, {1, 0, 0, 0}}, // black hot
        {{0, 0, 0, 0}, {0.3f, 0.4f, 0, 0.6f}, {0.6f, 0.9f, 0.2f, 0.1f}, {0.85f, 1, 0.7f, 0}, {1, 1, 1, 0.9f}}, // iron
        {{0, 0, 0, 0.6f}, {0.25f, 0, 0.8f, 1}, {0.5f, 0.1f, 0.9f, 0.1f}, {0.75f, 1, 0.9f, 0}, {1, 1, 0, 0}}, // rainbow
        {{0, 0.05f, 0, 0.1f}, {0.4f, 0.6f, 0, 0.1f}, {0.7f, 1, 0.4f, 0}, {1, 1, 1, 0.6f}},                   // lava
        {{0, 0, 0, 0.2f}, {0.5f, 0.1f, 0.5f, 0.9f}, {0.8f, 0.8f, 0.95f, 1}, {1, 1, 0.85f, 0.3f}},            // arctic
    };
    return table;
}

void colourAt(const Palette& palette, float t, float* out)
{
    t = std::clamp(t, 0.0f, 1.0f);
    size_t i = 1;
    while (i + 1 < palette.size() && palette[i].t < t)
        ++i;
    const PalettePoint& a = palette[i - 1];
    const PalettePoint& b = palette[i];
    const float f = (t - a.t) / (b.t - a.t);
    out[0] = a.r + (b.r - a.r) * f;
    out[1] = a.g + (b.g - a.g) * f;
    out[2] = a.b + (b.b - a.b) * f;
}

// The thermal core hands the palette whole temperature levels (8 bits); each palette's colour
// at every level.
constexpr float kTemperatureLevels = 255.0f;
const std::vector<std::vector<float>>& paletteLevels()
{
    static const std::vector<std::vector<float>> table = [] {
        constexpr int kLevels = static_cast<int>(kTemperatureLevels) + 1;
        std::vector<std::vector<float>> colours;
        for (const Palette& palette : palettes()) {
            std::vector<float> levels(static_cast<size_t>(kLevels) * kColours);
            for (int level = 0; level < kLevels; ++level) {
                float* colour = &levels[static_cast<size_t>(level) * kColours];
                colourAt(palette, static_cast<float>(level) / kTemperatureLevels, colour);
            }
            colours.push_back(std::move(levels));
        }
        return colours;
    }();
    return table;
}

// The sensor's noise, the same in every frame so that frames of one state are equal: unit
// Gaussian (sum of four uniforms) per value, from a fixed seed.
constexpr uint32_t kNoiseSeed = 0x5eed1234u;
const std::vector<float>& noiseField()
{
    static const std::vector<float> field = [] {
        std::vector<float> values(kPixels * kColours);
        uint32_t state = kNoiseSeed;
        const auto uniform = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<float>(state) / 4294967296.0f;
        };
        // Four uniforms have variance 4/12: scaled by sqrt(3) to unit variance.
        const float scale = std::sqrt(3.0f);
        for (float& value : values)
            value = (uniform() + uniform() + uniform() + uniform() - 2.0f) * scale;
        return values;
    }();
    return field;
}

void scaleChannel(Pass& pass, int channel, float gain)
{
    if (pass.night || pass.scene.thermal)
        return;
    laterInPlace(pass, [channel, gain](float* row, int, size_t length) {
        for (size_t i = static_cast<size_t>(channel); i < length; i += kColours)
            row[i] *= gain;
    });
}

const Image& pictureOf(const Pass& pass) { return pass.image.rgb.empty() ? pass.scene.image : pass.image; }

bool nothingPending(const Pass& pass) { return pass.pending.size() == 1 && pass.pending.front().changes.empty(); }

} // namespace

Image& settled(Pass& pass)
{
    if (!pass.image.rgb.empty() && nothingPending(pass))
        return pass.image;
    const Image& picture = pictureOf(pass);
    Image made{picture.width, picture.height, {}};
    made.rgb.reserve(picture.rgb.size());
    const size_t length = rowLengthOf(picture);
    eachRowThrough(picture, pass.pending, [&made, length](int, const float* row) {
        made.rgb.insert(made.rgb.end(), row, row + length);
    });
    pass.pending = std::vector<Segment>(1);
    pass.image = std::move(made);
    return pass.image;
}

Frame finished(Pass& pass)
{
    const Image& picture = pictureOf(pass);
    const size_t length = rowLengthOf(picture);
    Frame frame{picture.width, picture.height, std::vector<uint8_t>(picture.rgb.size())};
    eachRowThrough(picture, pass.pending, [&frame, length](int y, const float* row) {
        quantiseRow(row, &frame.rgb[static_cast<size_t>(y) * length], length);
    });
    pass.pending = std::vector<Segment>(1);
    return frame;
}

// The motor's travel from the wide end takes the picture from 1x to 16x, about the centre.
void zoomIn(Pass& pass, const Effect& effect, int32_t zoomPosition)
{
    const float magnification = 1.0f + amountOf(effect, zoomPosition);
    if (magnification <= 1.0f)
        return;
    const Image& scene = pass.scene.image;
    Image& image = settled(pass);
    const float cx = scene.width / 2.0f;
    const float cy = scene.height / 2.0f;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float sx = cx + (x + 0.5f - cx) / magnification - 0.5f;
            const float sy = cy + (y + 0.5f - cy) / magnification - 0.5f;
            sampleBilinear(scene, sx, sy, image.at(x, y));
        }
    }
}

// strength 0: the automatic exposure holds the level and adds gain for a shutter shorter than
// the nominal one; strength 1: the fixed shutter sets the level as well.
void expose(Pass& pass, const Effect& effect, int32_t shutterIndex)
{
    const size_t index = static_cast<size_t>(std::clamp<int32_t>(shutterIndex, 0, kShutterSeconds.size() - 1));
    const float ratio = kShutterSeconds[index] / kNominalSeconds;
    if (ratio < 1.0f)
        pass.noise *= std::sqrt(1.0f / ratio);
    const float level = std::pow(ratio, effect.strength);
    if (level != 1.0f)
        eachValue(pass, [level](float v) { return v * level; });
}

void nightVision(Pass& pass, const Effect& effect, int32_t state)
{
    if (state == effect.neutral || pass.scene.thermal)
        return;
    pass.night = true;
    pass.noise *= kNightNoiseGain;
    eachPixel(pass, [](float* p) {
        const float infrared = (kInfraredRed * p[0] + kInfraredGreen * p[1] + kInfraredBlue * p[2]) * kNightAmbient;
        p[0] = p[1] = p[2] = infrared;
    });
}

void infraredLight(Pass& pass, const Effect& effect, int32_t strength)
{
    const float light = std::clamp(amountOf(effect, strength), 0.0f, 1.0f) * kInfraredGain;
    if (!pass.night || light == 0.0f)
        return;
    pass.noise /= 1.0f + light;
    const float cx = pass.image.width / 2.0f;
    const float cy = pass.image.height / 2.0f;
    const float farthest = cx * cx + cy * cy;
    laterInPlace(pass, [light, cx, cy, farthest](float* row, int y, size_t length) {
        for (size_t i = 0; i < length; i += kColours) {
            const float x = static_cast<float>(i / kColours);
            const float distance = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / farthest;
            const float gain = 1.0f + light * (1.0f - kInfraredFalloff * distance);
            float* p = &row[i];
            p[0] = p[1] = p[2] = p[0] * gain;
        }
    });
}

void redGain(Pass& pass, const Effect& effect, int32_t gain) { scaleChannel(pass, 0, std::exp2(amountOf(effect, gain))); }

void blueGain(Pass& pass, const Effect& effect, int32_t gain) { scaleChannel(pass, 2, std::exp2(amountOf(effect, gain))); }

void temporalNoiseReduction(Pass& pass, const Effect& effect, int32_t strength)
{
    pass.noise *= 1.0f - kTemporalShare * std::clamp(amountOf(effect, strength), 0.0f, 1.0f);
}

// Luma noise only where the picture is monochrome, so that it stays grey.
void sensorNoise(Pass& pass, const Effect&, int32_t)
{
    const float* field = noiseField().data();
    const float sigma = pass.noise;
    const bool monochrome = pass.night || pass.scene.thermal;
    laterRow(pass, [field, sigma, monochrome](const float* in, float* out, int y, size_t length) {
        const float* noise = field + static_cast<size_t>(y) * length;
        if (!monochrome) {
            for (size_t i = 0; i < length; ++i)
                out[i] = in[i] + sigma * noise[i];
            return;
        }
        for (size_t i = 0; i < length; i += kColours) {
            const float luma = sigma * noise[i];
            for (int c = 0; c < kColours; ++c)
                out[i + c] = in[i + c] + luma;
        }
    });
}

void spatialNoiseReduction(Pass& pass, const Effect& effect, int32_t strength)
{
    const float share = std::clamp(amountOf(effect, strength), 0.0f, 1.0f);
    if (share != 0.0f)
        moveTowardsBlur(pass, share, std::max(kNoiseEdgeDeviations * pass.noise, kLeastNoiseEdge));
}

// Lifts the shadows and rolls the highlights off towards full scale (extended Reinhard), in
// place of the clipped picture.
void wideDynamicRange(Pass& pass, const Effect& effect, int32_t strength)
{
    const float share = std::clamp(amountOf(effect, strength), 0.0f, 1.0f);
    if (share == 0.0f)
        return;
    eachValue(pass, [share](float v) {
        const float lifted = std::max(v, 0.0f) * kWdrLift;
        const float mapped = lifted * (1.0f + lifted / (kWdrWhite * kWdrWhite)) / (1.0f + lifted);
        return std::min(v, 1.0f) + share * (mapped - std::min(v, 1.0f));
    });
}

void clipRange(Pass& pass, const Effect&, int32_t)
{
    eachValue(pass, [](float v) { return std::min(std::max(v, 0.0f), 1.0f); });
}

// Dark-channel haze removal: the less dark a pixel's darkest colour, the more haze it holds.
void defog(Pass& pass, const Effect& effect, int32_t strength)
{
    const float depth = std::clamp(amountOf(effect, strength), 0.0f, 1.0f) * kDefogDepth;
    if (depth == 0.0f)
        return;
    eachPixel(pass, [depth](float* p) {
        const float dark = std::min({p[0], p[1], p[2]});
        const float transmission = std::max(1.0f - depth * dark / kAirLight, kLeastTransmission);
        for (int c = 0; c < kColours; ++c)
            p[c] = std::clamp((p[c] - kAirLight) / transmission + kAirLight, 0.0f, 1.0f);
    });
}

void saturate(Pass& pass, const Effect& effect, int32_t saturation)
{
    const float scale = std::max(1.0f + amountOf(effect, saturation), 0.0f);
    if (scale == 1.0f)
        return;
    eachPixel(pass, [scale](float* p) {
        const float luma = lumaOf(p);
        for (int c = 0; c < kColours; ++c)
            p[c] = luma + scale * (p[c] - luma);
    });
}

constexpr float kMidGrey = 0.5f;

void contrast(Pass& pass, const Effect& effect, int32_t value)
{
    const float gain = std::exp2(amountOf(effect, value));
    if (gain != 1.0f)
        eachValue(pass, [gain](float v) { return kMidGrey + gain * (v - kMidGrey); });
}

void brighten(Pass& pass, const Effect& effect, int32_t brightness)
{
    const float offset = amountOf(effect, brightness);
    if (offset != 0.0f)
        eachValue(pass, [offset](float v) { return v + offset; });
}

// Unsharp mask: adds the difference from the blurred picture; a negative amount blurs.
void sharpen(Pass& pass, const Effect& effect, int32_t sharpness)
{
    const float amount = std::max(amountOf(effect, sharpness), kMostSoftening);
    if (amount != 0.0f)
        moveTowardsBlur(pass, -amount, kAnyEdge);
}

// An unknown palette shows as the neutral one.
void falseColour(Pass& pass, const Effect& effect, int32_t palette)
{
    if (!pass.scene.thermal)
        return;
    const std::vector<std::vector<float>>& table = paletteLevels();
    const bool known = palette >= 0 && static_cast<size_t>(palette) < table.size();
    const float* chosen = table[static_cast<size_t>(known ? palette : effect.neutral)].data();
    eachPixel(pass, [chosen](float* p) {
        const int level = static_cast<int>(std::clamp(p[0], 0.0f, 1.0f) * kTemperatureLevels + 0.5f);
        const float* colour = chosen + level * kColours;
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
    });
}

// The mirror value as the layer receives it: 1 horizontal, 2 vertical, 3 both.
constexpr int32_t kMirrorHorizontal = 1;
constexpr int32_t kMirrorVertical = 2;
constexpr int32_t kMirrorBoth = 3;

void mirror(Pass& pass, const Effect&, int32_t mirrorMode)
{
    if (mirrorMode != kMirrorHorizontal && mirrorMode != kMirrorVertical && mirrorMode != kMirrorBoth)
        return;
    Image& image = settled(pass);
    if (mirrorMode == kMirrorHorizontal || mirrorMode == kMirrorBoth) {
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width / 2; ++x)
                std::swap_ranges(image.at(x, y), image.at(x, y) + kColours, image.at(image.width - 1 - x, y));
        }
    }
    if (mirrorMode == kMirrorVertical || mirrorMode == kMirrorBoth) {
        for (int y = 0; y < image.height / 2; ++y)
            std::swap_ranges(image.at(0, y), image.at(0, y + 1), image.at(0, image.height - 1 - y));
    }
}

} // namespace simframe
