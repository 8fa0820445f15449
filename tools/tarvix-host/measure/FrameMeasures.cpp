// The figures of a frame, each from a region the visible scene declares.
#include "FrameMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "LabColour.h"

namespace {

using simframe::Frame;
using simframe::Region;

// Rec. 601 luma weights in thousandths, as the simulated processor weighs its colours: whole
// numbers, so that sums of luma are exact.
constexpr int64_t kLumaRed = 299;
constexpr int64_t kLumaGreen = 587;
constexpr int64_t kLumaBlue = 114;
constexpr double kLumaScale = 1000.0;
constexpr double kFullScale = 255.0;
constexpr double kDecibelsPerDecade = 20.0;
// Rows and columns left out at the ramp's and the line block's edges, where blur meets their
// surroundings.
constexpr int kEdge = 2;
constexpr int kVisibleChannel = 0;
constexpr float kMiddleLevel = 0.5f;

int64_t scaledLumaOf(const uint8_t* pixel)
{
    return kLumaRed * pixel[0] + kLumaGreen * pixel[1] + kLumaBlue * pixel[2];
}

double lumaOf(const uint8_t* pixel) { return static_cast<double>(scaledLumaOf(pixel)) / kLumaScale; }

Region inset(const Region& region)
{
    return Region{region.x + kEdge, region.y + kEdge, region.width - 2 * kEdge, region.height - 2 * kEdge};
}

template <typename Use> void eachPixel(const Frame& frame, const Region& region, Use use)
{
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x)
            use(x, frame.at(x, y));
    }
}

// The region's mean of each colour.
std::array<double, simframe::kColours> meanColour(const Frame& frame, const Region& region)
{
    std::array<double, simframe::kColours> sum{};
    eachPixel(frame, region, [&sum](int, const uint8_t* pixel) {
        for (int c = 0; c < simframe::kColours; ++c)
            sum[c] += pixel[c];
    });
    const double count = static_cast<double>(region.width) * region.height;
    for (double& value : sum)
        value /= count;
    return sum;
}

void measureColour(const Frame& frame, Measurement& measured)
{
    const SrgbToLab& toLab = SrgbToLab::shared();
    for (int i = 0; i < simframe::kChartPatches; ++i) {
        const uint8_t* published = simframe::chartColour(i).srgb;
        const double reference[simframe::kColours] = {static_cast<double>(published[0]),
                                                      static_cast<double>(published[1]),
                                                      static_cast<double>(published[2])};
        const auto shown = meanColour(frame, simframe::chartPatch(i));
        measured.patches[i] = ciede2000(toLab(reference), toLab(shown.data()));
    }
    measured.colourMean = std::accumulate(measured.patches.begin(), measured.patches.end(), 0.0) /
                          static_cast<double>(measured.patches.size());
    measured.colourMax = *std::max_element(measured.patches.begin(), measured.patches.end());
}

// In whole numbers, so that a flat patch has a deviation of exactly 0.
double snrOf(const Frame& frame, const Region& region)
{
    const int64_t count = static_cast<int64_t>(region.width) * region.height;
    int64_t sum = 0;
    int64_t squares = 0;
    eachPixel(frame, region, [&sum, &squares](int, const uint8_t* pixel) {
        const int64_t luma = scaledLumaOf(pixel);
        sum += luma;
        squares += luma * luma;
    });
    // count squared times the variance: exact, and never negative.
    const int64_t spread = count * squares - sum * sum;
    if (spread == 0)
        return std::numeric_limits<double>::infinity();
    const double mean = static_cast<double>(sum) / static_cast<double>(count);
    const double deviation = std::sqrt(static_cast<double>(spread)) / static_cast<double>(count);
    return kDecibelsPerDecade * std::log10(mean / deviation);
}

// The scene's level in a column of its ramp, where the columns of each level are found.
float rampLevelAt(int column)
{
    const simframe::Image& scene = simframe::sceneOf(kVisibleChannel).image;
    const Region& ramp = simframe::kGreyRamp;
    return scene.at(ramp.x + column, ramp.y + ramp.height / 2)[0];
}

// The frame's columns where the scene's ramp holds level: one or two, the ramp being a little
// wider than 256 levels.
std::vector<int> rampColumnsOf(int level)
{
    std::vector<int> columns;
    for (int column = kEdge; column < simframe::kGreyRamp.width - kEdge; ++column) {
        if (std::lround(rampLevelAt(column) * kFullScale) == level)
            columns.push_back(simframe::kGreyRamp.x + column);
    }
    if (columns.empty())
        throw std::logic_error("the grey ramp does not hold level " + std::to_string(level));
    return columns;
}

double meanLumaOfColumns(const Frame& frame, const Region& rows, const std::vector<int>& columns)
{
    double sum = 0;
    for (int x : columns) {
        for (int y = rows.y; y < rows.y + rows.height; ++y)
            sum += lumaOf(frame.at(x, y));
    }
    return sum / (static_cast<double>(columns.size()) * rows.height);
}

std::vector<double> toneCurve(const Frame& frame)
{
    static const std::vector<std::vector<int>> columns = [] {
        std::vector<std::vector<int>> ofLevels;
        for (int level : toneLevels())
            ofLevels.push_back(rampColumnsOf(level));
        return ofLevels;
    }();
    const Region rows = inset(simframe::kGreyRamp);
    std::vector<double> tone;
    for (const std::vector<int>& ofLevel : columns)
        tone.push_back(meanLumaOfColumns(frame, rows, ofLevel));
    return tone;
}

// The light and the dark columns of the finest lines, as the scene draws them.
struct Lines {
    std::vector<int> light;
    std::vector<int> dark;
};

const Lines& fineLineColumns()
{
    static const Lines lines = [] {
        const simframe::Image& scene = simframe::sceneOf(kVisibleChannel).image;
        const Region block = inset(simframe::finestLines());
        Lines found;
        for (int x = block.x; x < block.x + block.width; ++x)
            (scene.at(x, block.y)[0] > kMiddleLevel ? found.light : found.dark).push_back(x);
        return found;
    }();
    return lines;
}

double michelsonContrast(const Frame& frame)
{
    const Region rows = inset(simframe::finestLines());
    const double light = meanLumaOfColumns(frame, rows, fineLineColumns().light);
    const double dark = meanLumaOfColumns(frame, rows, fineLineColumns().dark);
    // A blur strong enough reverses the finest lines (a box filter's answer at their frequency is
    // negative): their contrast is what is left either way.
    const double brighter = std::max(light, dark);
    const double darker = std::min(light, dark);
    return brighter + darker == 0.0 ? 0.0 : (brighter - darker) / (brighter + darker);
}

std::vector<int> neutralLevels()
{
    std::vector<int> levels;
    for (int i = simframe::kWhitePatch; i < simframe::kChartPatches; ++i)
        levels.push_back(static_cast<int>(std::lround(lumaOf(simframe::chartColour(i).srgb))));
    std::sort(levels.begin(), levels.end());
    return levels;
}

} // namespace

std::vector<int> worstPatches(const Measurement& measured, size_t count)
{
    std::vector<int> order(measured.patches.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&measured](int a, int b) { return measured.patches[a] > measured.patches[b]; });
    order.resize(std::min(count, order.size()));
    return order;
}

const std::vector<int>& toneLevels()
{
    static const std::vector<int> levels = neutralLevels();
    return levels;
}

Measurement measureFrame(const Frame& frame)
{
    const simframe::Image& scene = simframe::sceneOf(kVisibleChannel).image;
    if (frame.width != scene.width || frame.height != scene.height ||
        frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height * simframe::kColours)
        throw std::invalid_argument("the frame is not of the visible scene's size");
    Measurement measured;
    measureColour(frame, measured);
    measured.snrDb = snrOf(frame, simframe::chartPatch(simframe::kGreyPatch));
    measured.tone = toneCurve(frame);
    measured.sharpness = michelsonContrast(frame);
    return measured;
}
