// Drawing the two scenes: every element is a rectangle filled by a small function of position.
#include "TestScene.h"

#include <algorithm>
#include <cmath>

#include "SceneFont.h"

namespace simframe {
namespace {

using Colour = float[kColours];

constexpr int kPatchSize = 40;
constexpr int kPatchGap = 6;
constexpr int kPatchEdge = 4; // left out of chartPatch, so that blur at the edges does not count
// Six columns of 40 with five gaps of 6 make 270 wide, four rows make 178 high, so the chart ends
// at y 194. With its surround of kPatchGap it ends at 200, just above kGreyRamp at 204.
constexpr Region kChart{16, 16, kChartColumns * kPatchSize + (kChartColumns - 1) * kPatchGap,
                        kChartRows * kPatchSize + (kChartRows - 1) * kPatchGap};
constexpr float kFullScale = 255.0f;

// The chart's published patches, row by row.
constexpr ChartColour kChartColours[kChartPatches] = {
    {"dark skin", {115, 82, 68}},       {"light skin", {194, 150, 130}},   {"blue sky", {98, 122, 157}},
    {"foliage", {87, 108, 67}},         {"blue flower", {133, 128, 177}},  {"bluish green", {103, 189, 170}},
    {"orange", {214, 126, 44}},         {"purplish blue", {80, 91, 166}},  {"moderate red", {193, 90, 99}},
    {"purple", {94, 60, 108}},          {"yellow green", {157, 188, 64}},  {"orange yellow", {224, 163, 46}},
    {"blue", {56, 61, 150}},            {"green", {70, 148, 73}},          {"red", {175, 54, 60}},
    {"yellow", {231, 199, 31}},         {"magenta", {187, 86, 149}},       {"cyan", {8, 133, 161}},
    {"white 9.5", {243, 243, 242}},     {"neutral 8", {200, 200, 200}},    {"neutral 6.5", {160, 160, 160}},
    {"neutral 5", {122, 122, 121}},     {"neutral 3.5", {85, 85, 85}},     {"black 2", {52, 52, 52}},
};

constexpr float kWall = 0.30f;
constexpr float kWallSlope = 0.08f; // lighter towards the floor
constexpr float kSurround = 0.05f;
constexpr float kLineDark = 0.05f;
constexpr float kLineLight = 0.9f;
constexpr int kLinePeriods[] = {2, 3, 4, 6};
constexpr float kLabelInk = 0.9f;
constexpr int kLabelScale = 2;
// The window looks onto a sky far brighter than the sensor's full scale.
constexpr float kSkyLow = 1.6f;
constexpr float kSkyHigh = 3.2f;
constexpr float kCloud = 4.0f;
constexpr float kWindowFrame = 0.2f;
// The outer frame is 6 pixels wide, but the cross compares with < 3 on both sides of the middle,
// so its bars are 5 wide.
constexpr int kFrameBar = 6;
// The corner gets almost no light: a faint checkerboard and a dim red ball.
constexpr float kCornerLow = 0.015f;
constexpr float kCornerHigh = 0.05f;
constexpr int kCornerCheck = 16;
// The view through haze: transmission and the air light it blends towards.
constexpr float kHazeTransmission = 0.4f;
constexpr float kAirLight = 0.85f;
constexpr int kBars = 8;

// Hands colourAt the position relative to the region's corner and the pixel to write. A pixel that
// colourAt leaves alone keeps what was drawn before, which drawPerson and drawCar use for their
// outlines. The region is not clipped here, so callers must pass one that lies inside the image.
template <typename ColourAt> void fill(Image& image, const Region& region, ColourAt colourAt)
{
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            float* pixel = image.at(x, y);
            colourAt(x - region.x, y - region.y, pixel);
        }
    }
}

// Values are stored without clamping, so the window's sky can lie above 1.
void set(float* pixel, float r, float g, float b)
{
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
}

void setGrey(float* pixel, float level) { set(pixel, level, level, level); }

// A negative by shrinks the region on all four sides; chartPatch uses this to leave out a patch's
// edges.
Region grown(const Region& region, int by)
{
    return Region{region.x - by, region.y - by, region.width + 2 * by, region.height + 2 * by};
}

// Patches count row by row: index 21 is column 3, row 3, so both x and y are 16 + 3 * 46 = 154.
// The index is not checked and must be below kChartPatches.
Region patchArea(int index)
{
    const int column = index % kChartColumns;
    const int row = index / kChartColumns;
    return Region{kChart.x + column * (kPatchSize + kPatchGap), kChart.y + row * (kPatchSize + kPatchGap),
                  kPatchSize, kPatchSize};
}

// Covers the whole image, so it has to be drawn before everything else. The grey runs from 0.30 at
// the top to just under 0.38 at the bottom.
void drawWall(Image& image)
{
    fill(image, Region{0, 0, image.width, image.height}, [&](int, int y, float* p) {
        setGrey(p, kWall + kWallSlope * static_cast<float>(y) / static_cast<float>(image.height));
    });
}

void drawChart(Image& image)
{
    // The surround goes down first as one dark rectangle; the patches then cover it except in the
    // gaps and a 6-pixel margin.
    fill(image, grown(kChart, kPatchGap), [](int, int, float* p) { setGrey(p, kSurround); });
    for (int i = 0; i < kChartPatches; ++i) {
        // The sRGB bytes are scaled without any gamma step: 115 becomes 0.451, and snapToLevels
        // brings it back to the same level.
        const uint8_t* srgb = kChartColours[i].srgb;
        fill(image, patchArea(i), [srgb](int, int, float* p) {
            set(p, srgb[0] / kFullScale, srgb[1] / kFullScale, srgb[2] / kFullScale);
        });
    }
}

void drawGreyRamp(Image& image)
{
    fill(image, kGreyRamp, [](int x, int, float* p) {
        // Dividing by width - 1 makes the last column exactly 1: x runs from 0 to 269 and is
        // divided by 269.
        setGrey(p, static_cast<float>(x) / static_cast<float>(kGreyRamp.width - 1));
    });
}

// The pattern's blocks side by side, one per period, the finest first.
constexpr int kLineBlockWidth = kLinePattern.width / static_cast<int>(std::size(kLinePeriods));

// Bars of four widths side by side: one light column per period.
void drawLinePattern(Image& image)
{
    fill(image, kLinePattern, [](int x, int, float* p) {
        // 270 / 4 gives blocks of 67 columns, which leaves two over: x = 268 would give block 4,
        // and the limit keeps it in block 3.
        const int block = std::min(x / kLineBlockWidth, static_cast<int>(std::size(kLinePeriods)) - 1);
        const int period = kLinePeriods[block];
        // The phase counts from the pattern's left edge, not the block's: the second block starts
        // at x = 67, where 67 % 3 = 1 is already dark. An odd period gets the smaller half light,
        // so 3 gives one light and two dark columns.
        setGrey(p, (x % period) < period / 2 ? kLineLight : kLineDark);
    });
}

void drawLabel(Image& image, const char* text)
{
    fill(image, kLabel, [](int, int, float* p) { setGrey(p, kSurround); });
    const Colour ink{kLabelInk, kLabelInk, kLabelInk};
    // The space left over in height is halved and used on the left as well, so the text is centred
    // vertically but starts at the left.
    const int margin = (kLabel.height - kGlyphHeight * kLabelScale) / 2;
    drawText(image, kLabel.x + margin, kLabel.y + margin, kLabelScale, text, ink);
}

// Scales both distances by the radii, so the ellipse becomes a unit circle; points on the edge
// count as inside. The radii must not be zero.
bool insideEllipse(float x, float y, float cx, float cy, float rx, float ry)
{
    const float dx = (x - cx) / rx;
    const float dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
}

// A bright sky behind a window cross, with a cloud: only its edges and bars show without WDR.
void drawBrightWindow(Image& image)
{
    const int w = kBrightWindow.width;
    const int h = kBrightWindow.height;
    fill(image, kBrightWindow, [w, h](int x, int y, float* p) {
        const bool bar = std::abs(x - w / 2) < kFrameBar / 2 || std::abs(y - h / 2) < kFrameBar / 2 ||
                         x < kFrameBar || y < kFrameBar || x >= w - kFrameBar || y >= h - kFrameBar;
        if (bar) {
            setGrey(p, kWindowFrame);
            return;
        }
        // Brightest at the top: 3.2 at y = 0, 2.4 halfway down, close to 1.6 at the bottom.
        const float sky = kSkyHigh - (kSkyHigh - kSkyLow) * static_cast<float>(y) / static_cast<float>(h);
        if (insideEllipse(x, y, w * 0.3f, h * 0.25f, w * 0.14f, h * 0.07f)) {
            setGrey(p, kCloud);
            return;
        }
        set(p, 0.8f * sky, 0.9f * sky, sky);
    });
}

void drawDarkCorner(Image& image)
{
    const int w = kDarkCorner.width;
    const int h = kDarkCorner.height;
    fill(image, kDarkCorner, [w, h](int x, int y, float* p) {
        // Both radii come from the width, which keeps the ball round although the region is 144 by
        // 148.
        if (insideEllipse(x, y, w * 0.6f, h * 0.6f, w * 0.15f, w * 0.15f)) {
            set(p, 0.08f, 0.02f, 0.02f);
            return;
        }
        // The parity of the two tile numbers alternates the squares: x = 16, y = 0 gives 1 + 0,
        // the lighter one. After snapToLevels the two greys are levels 4 and 13 of 255, so they
        // stay distinct.
        setGrey(p, ((x / kCornerCheck + y / kCornerCheck) % 2) ? kCornerHigh : kCornerLow);
    });
}

// Hills and a red house under a pale sky, seen through haze: I = J t + A (1 - t).
void drawHazeView(Image& image)
{
    const int w = kHazeView.width;
    const int h = kHazeView.height;
    fill(image, kHazeView, [w, h](int x, int y, float* p) {
        const float fx = static_cast<float>(x) / static_cast<float>(w);
        // y grows downwards, so the near hills start lower in the picture. Their line stays
        // between 0.45 and 0.65 of the height and the far one between 0.27 and 0.43, so the two
        // never cross.
        const float near = h * (0.55f + 0.1f * std::sin(fx * 6.0f));
        const float far = h * (0.35f + 0.08f * std::sin(fx * 11.0f + 1.0f));
        float clear[kColours] = {0.55f, 0.7f, 0.9f};
        if (y > near)
            set(clear, 0.12f, 0.35f, 0.1f);
        else if (y > far)
            set(clear, 0.2f, 0.3f, 0.18f);
        // Tested after the hills so that the house stands in front of them.
        if (x > w * 0.6f && x < w * 0.8f && y > h * 0.62f && y < h * 0.82f)
            set(clear, 0.6f, 0.12f, 0.08f);
        // Haze squeezes the contrast to 40 % and lifts the dark parts: the house's red 0.6 becomes
        // 0.24 + 0.51 = 0.75, its blue 0.08 becomes 0.542.
        for (int c = 0; c < kColours; ++c)
            p[c] = clear[c] * kHazeTransmission + kAirLight * (1.0f - kHazeTransmission);
    });
}

void drawColourBars(Image& image)
{
    constexpr float kBarColours[kBars][kColours] = {
        {0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.1f}, {0.1f, 0.9f, 0.9f}, {0.1f, 0.9f, 0.1f},
        {0.9f, 0.1f, 0.9f}, {0.9f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.9f}, {0.1f, 0.1f, 0.1f},
    };
    const int barWidth = kColourBars.width / kBars;
    fill(image, kColourBars, [barWidth, &kBarColours](int x, int, float* p) {
        const float* colour = kBarColours[std::min(x / barWidth, kBars - 1)];
        set(p, colour[0], colour[1], colour[2]);
    });
}

// The scene below full scale holds 8-bit levels, like a chart printed in them: a still,
// well-lit picture then keeps them through the processing.
void snapToLevels(Image& image)
{
    for (float& value : image.rgb) {
        // Values from 1 upwards stay as they are, which keeps the window's sky and cloud above
        // full scale.
        if (value < 1.0f)
            value = std::round(value * kFullScale) / kFullScale;
    }
}

// The wall must come first and the snapping last. The elements between them cover separate
// regions, so their order among themselves does not matter; a new or moved element has to keep
// clear of the others.
Scene visibleScene()
{
    Scene scene{Image{}, false};
    drawWall(scene.image);
    drawChart(scene.image);
    drawGreyRamp(scene.image);
    drawLinePattern(scene.image);
    drawLabel(scene.image, "TARVIX SIM CH1");
    drawBrightWindow(scene.image);
    drawDarkCorner(scene.image);
    drawHazeView(scene.image);
    drawColourBars(scene.image);
    snapToLevels(scene.image);
    return scene;
}

// The thermal scene: temperatures from 0 (cold) to 1 (hot).
constexpr float kSkyCold = 0.1f;
constexpr float kGroundCool = 0.3f;
constexpr float kPerson = 0.78f;
constexpr float kCarBody = 0.5f;
constexpr float kEngine = 0.97f;
constexpr float kWheel = 0.62f;
constexpr float kPipe = 1.0f;
constexpr Region kThermalLines{16, 250, 200, 40};
constexpr Region kTemperatureScale{604, 16, 20, 328};

void drawThermalBackground(Image& image)
{
    fill(image, Region{0, 0, image.width, image.height}, [&](int x, int y, float* p) {
        const float fy = static_cast<float>(y) / static_cast<float>(image.height);
        // The ripple adds at most 0.03 either way, so the background stays between 0.07 and 0.33,
        // well below the figures and the car.
        const float ripple = 0.03f * std::sin(static_cast<float>(x) * 0.05f) * std::cos(fy * 9.0f);
        setGrey(p, kSkyCold + (kGroundCool - kSkyCold) * fy + ripple);
    });
}

// cx is the figure's middle column and top its upper edge; the box is 80 by 200 around them and
// must fit the image.
void drawPerson(Image& image, int cx, int top)
{
    fill(image, Region{cx - 40, top, 80, 200}, [&](int x, int y, float* p) {
        const float px = static_cast<float>(x - 40);
        const bool head = insideEllipse(px, y, 0.0f, 22.0f, 16.0f, 20.0f);
        // The trunk narrows downwards, from about 26 pixels either side of the middle at the
        // shoulders to 22 at the hips.
        const bool body = std::abs(px) < 28.0f - 0.04f * static_cast<float>(y) && y > 42 && y < 150;
        const bool legs = y >= 150 && (std::abs(px - 12.0f) < 9.0f || std::abs(px + 12.0f) < 9.0f);
        if (head || body || legs)
            setGrey(p, kPerson + (head ? 0.08f : 0.0f));
    });
}

void drawCar(Image& image)
{
    const Region car{330, 200, 240, 110};
    fill(image, car, [](int x, int y, float* p) {
        const bool cabin = y < 40 && x > 50 && x < 170;
        const bool body = y >= 40 && y < 90;
        if (cabin || body)
            setGrey(p, kCarBody);
        // Later tests overwrite earlier ones: the engine's heat lies over the body, and the wheels
        // lie over both where they meet.
        if (body && insideEllipse(x, y, 205.0f, 62.0f, 30.0f, 20.0f))
            setGrey(p, kEngine);
        if (insideEllipse(x, y, 50.0f, 90.0f, 20.0f, 20.0f) || insideEllipse(x, y, 190.0f, 90.0f, 20.0f, 20.0f))
            setGrey(p, kWheel);
    });
}

void drawThermalDetails(Image& image)
{
    fill(image, Region{40, 40, 520, 10}, [](int, int, float* p) { setGrey(p, kPipe); });
    fill(image, kThermalLines, [](int x, int, float* p) { setGrey(p, (x % 4) < 2 ? 0.85f : 0.15f); });
    fill(image, kTemperatureScale, [](int, int y, float* p) {
        // Hot end at the top: y = 0 gives 1 and the last row, 327, gives exactly 0.
        setGrey(p, 1.0f - static_cast<float>(y) / static_cast<float>(kTemperatureScale.height - 1));
    });
}

Scene thermalScene()
{
    Scene scene{Image{}, true};
    // The details go before the figures, because the first person's legs reach down over
    // kThermalLines and must cover the stripes.
    drawThermalBackground(scene.image);
    drawThermalDetails(scene.image);
    drawPerson(scene.image, 130, 90);
    drawPerson(scene.image, 250, 110);
    drawCar(scene.image);
    drawLabel(scene.image, "TARVIX SIM CH2");
    snapToLevels(scene.image);
    return scene;
}

} // namespace

Region chartPatch(int index)
{
    // Takes 4 pixels off each side, so a 40-pixel patch is measured on its inner 32 by 32.
    return grown(patchArea(index), -kPatchEdge);
}

// The index is not checked: 0 to 23. The reference points into the constant table and stays valid
// for the whole run.
const ChartColour& chartColour(int index) { return kChartColours[index]; }

Region finestLines()
{
    static_assert(kLinePeriods[0] == 2, "the first block holds the finest lines");
    return Region{kLinePattern.x, kLinePattern.y, kLineBlockWidth, kLinePattern.height};
}

const Scene& sceneOf(int channel)
{
    // Both scenes are drawn at the first call, whichever channel it asks for; C++ makes this
    // initialisation happen once even with several threads. A channel other than kThermalChannel
    // gets the visible scene.
    static const Scene visible = visibleScene();
    static const Scene thermal = thermalScene();
    return channel == kThermalChannel ? thermal : visible;
}

} // namespace simframe
