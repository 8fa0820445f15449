// The simulated camera's picture: each effect of the table changes frame statistics the way a
// viewer expects, frames are repeatable, and PNG keeps every pixel.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "FramePng.h"
#include "SimFrame.h"
#include "SimIsp.h"

namespace {

using simframe::Frame;
using simframe::Region;
using simframe::Settings;

// Renders simulated frames and judges them by measured statistics, not by stored pictures. The
// small measuring functions reduce a region to a number, the comparing functions turn two numbers
// into a test result, and the factories wrap both into a check of a frame before and after a
// change. The case table pairs such checks with two sets of key values, and one parameterised test
// runs all of its rows. Two further tests keep the case table and the renderer's effect table in
// step; the rest cover repeatability, held values and PNG.
constexpr int kVisible = 0;
constexpr int kThermal = simframe::kThermalChannel;
constexpr Region kWholeFrame{0, 0, simframe::kFrameWidth, simframe::kFrameHeight};
// The central half of the frame: what a 2x zoom fills the frame with.
constexpr Region kCentralHalf{simframe::kFrameWidth / 4, simframe::kFrameHeight / 4, simframe::kFrameWidth / 2,
                              simframe::kFrameHeight / 2};
// The sky inside the bright window's top left pane, clear of its frame and cloud.
constexpr Region kWindowSky{simframe::kBrightWindow.x + 12, simframe::kBrightWindow.y + 50, 60, 24};
// The low end of the zoom key's range, where the whole scene is shown.
constexpr int32_t kZoomWide = 16384;
// Integer division: (31424 - 16384) / 15 = 15040 / 15 = 1002, so the value is 17386.
constexpr int32_t kZoomTwice = kZoomWide + (31424 - kZoomWide) / 15; // one step of magnification
// A shutter so short that the automatic exposure needs much gain (1/10000 s).
constexpr int32_t kShortShutter = 15;

// The weights add up to 1, so a grey pixel's luma is its own level and full white gives 255, which
// the clipped sky case relies on.
double lumaOf(const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// The region must not be empty, since its area divides the sum, and it must lie inside the frame.
// The measure gets a pointer to the first of a pixel's colour bytes.
template <typename Measure> double meanOver(const Frame& frame, const Region& region, Measure measure)
{
    double sum = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x)
            sum += measure(frame.at(x, y));
    }
    return sum / (static_cast<double>(region.width) * region.height);
}

double meanLuma(const Frame& frame, const Region& region = kWholeFrame)
{
    return meanOver(frame, region, lumaOf);
}

// The colour is an index into the pixel: 0 red, 1 green, 2 blue.
double meanColour(const Frame& frame, const Region& region, int colour)
{
    return meanOver(frame, region, [colour](const uint8_t* p) { return static_cast<double>(p[colour]); });
}

// Takes two passes, first the mean and then the mean squared distance from it. Over an evenly grey
// patch the result is noise; over a varied region it is contrast.
double lumaDeviation(const Frame& frame, const Region& region)
{
    const double mean = meanLuma(frame, region);
    const double square = meanOver(frame, region, [mean](const uint8_t* p) {
        const double d = lumaOf(p) - mean;
        return d * d;
    });
    return std::sqrt(square);
}

// Zero for any grey and 255 for a pure primary, whatever the brightness.
int chromaOf(const uint8_t* p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}); }

// A maximum and not a mean, so that one coloured pixel is enough to fail a check for grey.
int largestChroma(const Frame& frame)
{
    int largest = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x)
            largest = std::max(largest, chromaOf(frame.at(x, y)));
    }
    return largest;
}

// Energy of the horizontal second difference of luma: what fine detail and edges hold.
double highFrequencyEnergy(const Frame& frame, const Region& region)
{
    double energy = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        // The first and last columns are left out because the difference needs a neighbour on both
        // sides within the region.
        for (int x = region.x + 1; x < region.x + region.width - 1; ++x) {
            // An even area or a steady ramp gives 0, while a single line of luma 100 on black
            // gives 200 at its centre. The sum is not divided by the area, so results compare only
            // between equal regions.
            const double d = 2 * lumaOf(frame.at(x, y)) - lumaOf(frame.at(x - 1, y)) - lumaOf(frame.at(x + 1, y));
            energy += d * d;
        }
    }
    return energy;
}

Frame flipped(const Frame& frame, bool horizontal, bool vertical)
{
    // The copy supplies the size; its pixels are then overwritten one by one while the source
    // stays untouched.
    Frame result = frame;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            // In a frame 640 wide, a horizontal flip fills column 0 from column 639. With both
            // flags false this is a plain copy.
            const uint8_t* from = frame.at(horizontal ? frame.width - 1 - x : x, vertical ? frame.height - 1 - y : y);
            // The pixel pointer is const, but result itself is not, so writing through the cast is
            // allowed.
            std::copy(from, from + simframe::kColours, const_cast<uint8_t*>(result.at(x, y)));
        }
    }
    return result;
}

// Some rows of the case table copy this region while the table is being initialised, so the
// definition has to stay above the table.
const Region kFlatPatch = simframe::chartPatch(simframe::kGreyPatch);
const Region kWhitePatch = simframe::chartPatch(simframe::kWhitePatch);

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;
using Check = std::function<AssertionResult(const Frame& before, const Frame& after)>;

// Strict: an unchanged value fails, so an effect that does nothing cannot pass.
AssertionResult rises(const char* what, double before, double after)
{
    if (after > before)
        return AssertionSuccess();
    return AssertionFailure() << what << " did not rise: " << before << " -> " << after;
}

// Negating both sides turns a fall into a rise: 120 -> 90 becomes -120 -> -90. A failure message
// therefore says "did not rise" and shows the negated numbers.
AssertionResult falls(const char* what, double before, double after) { return rises(what, -before, -after); }

// The tolerance itself still passes. Some cases use it to compare a measured value with a fixed or
// calculated one, not two frames.
AssertionResult holdsWithin(const char* what, double before, double after, double tolerance)
{
    if (std::abs(after - before) <= tolerance)
        return AssertionSuccess();
    return AssertionFailure() << what << " moved more than " << tolerance << ": " << before << " -> " << after;
}

// Compares the pixel bytes and not width or height. Its parameters match Check, so rows that
// expect no change name it directly.
AssertionResult equalFrames(const Frame& expected, const Frame& actual)
{
    if (expected.rgb == actual.rgb)
        return AssertionSuccess();
    return AssertionFailure() << "the frames differ";
}

AssertionResult allGrey(const Frame& frame)
{
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.at(x, y);
            // The casts print the bytes as numbers; streamed as they are, they would come out as
            // characters.
            if (p[0] != p[1] || p[1] != p[2])
                return AssertionFailure() << "pixel (" << x << "," << y << ") is " << int(p[0]) << "," << int(p[1])
                                          << "," << int(p[2]);
        }
    }
    return AssertionSuccess();
}

// The region is captured by value, since the check runs long after this function has returned.
Check lumaRises(const Region& region)
{
    return [region](const Frame& b, const Frame& a) { return rises("mean luma", meanLuma(b, region), meanLuma(a, region)); };
}

Check lumaFalls(const Region& region)
{
    return [region](const Frame& b, const Frame& a) { return falls("mean luma", meanLuma(b, region), meanLuma(a, region)); };
}

Check noiseRises()
{
    return [](const Frame& b, const Frame& a) {
        return rises("flat-patch noise", lumaDeviation(b, kFlatPatch), lumaDeviation(a, kFlatPatch));
    };
}

Check noiseFalls()
{
    return [](const Frame& b, const Frame& a) {
        return falls("flat-patch noise", lumaDeviation(b, kFlatPatch), lumaDeviation(a, kFlatPatch));
    };
}

Check levelHeldNoiseRises()
{
    return [](const Frame& b, const Frame& a) {
        // The level is tested first and, if it moved by more than 1.5, is returned as the failure.
        // Noise is thus compared at nearly equal brightness, where a rise points to gain and not
        // to a lighter patch.
        const AssertionResult level = holdsWithin("flat-patch level", meanLuma(b, kFlatPatch), meanLuma(a, kFlatPatch), 1.5);
        return level ? noiseRises()(b, a) : level;
    };
}

Check colourGainRises(int colour)
{
    return [colour](const Frame& b, const Frame& a) {
        const double green = 1;
        // A ratio to green, so that a picture that merely gets brighter does not count: red 200
        // over green 200 is 1, and 220 over 200 is 1.1. The floor of 1.0 avoids dividing by zero
        // on a black patch.
        return rises("white patch colour over green",
                     meanColour(b, kWhitePatch, colour) / std::max(meanColour(b, kWhitePatch, green), 1.0),
                     meanColour(a, kWhitePatch, colour) / std::max(meanColour(a, kWhitePatch, green), 1.0));
    };
}

Check mirrored(bool horizontal, bool vertical)
{
    // Equality is exact, so the noise has to be mirrored along with the scene; noise added after
    // the flip would break it.
    return [=](const Frame& b, const Frame& a) { return equalFrames(flipped(b, horizontal, vertical), a); };
}

Check turnsGrey()
{
    return [](const Frame& b, const Frame& a) {
        // Without this guard a frame that was grey from the start would pass without showing
        // anything.
        if (largestChroma(b) < 2)
            return AssertionFailure() << "the frame before had no colour to lose";
        return allGrey(a);
    };
}

// Settings holds key and value pairs, just those the case needs. The effect text has to equal a
// name in the renderer's table, which two tests below check in both directions.
struct EffectCase {
    const char* effect; // the name of the effect table's row it covers
    const char* change;
    int channel;
    Settings before;
    Settings after;
    Check check;
};

// A row repeats in both settings whatever its effect depends on, so that the difference is the
// change under test alone. The infrared rows, for instance, hold the night value 153 = 1 on both
// sides and add the light. Rows that expect equal frames prove the opposite: the changed value
// must not count in that mode.
const std::vector<EffectCase> kCases = {
    {"brightness", "brightness up raises the mean luma", kVisible, {{34, 50}}, {{34, 70}}, lumaRises(kWholeFrame)},
    {"brightness", "brightness down lowers it", kVisible, {{34, 50}}, {{34, 20}}, lumaFalls(kWholeFrame)},
    {"contrast", "contrast up spreads the chart's luma", kVisible, {{2353, 50}}, {{2353, 85}},
     [](const Frame& b, const Frame& a) {
         return rises("chart luma deviation", lumaDeviation(b, kWholeFrame), lumaDeviation(a, kWholeFrame));
     }},
    {"saturation", "saturation 0 leaves every pixel's chroma below 2", kVisible, {{2337, 50}}, {{2337, 0}},
     [](const Frame& b, const Frame& a) {
         // Both halves are needed: the chroma has to vanish, and the frame before must have had
         // strong colour, over 100 somewhere.
         if (largestChroma(a) < 2 && largestChroma(b) > 100)
             return AssertionSuccess();
         return AssertionFailure() << "largest chroma " << largestChroma(b) << " -> " << largestChroma(a);
     }},
    {"saturation", "saturation up raises the colour bars' chroma", kVisible, {{2337, 50}}, {{2337, 80}},
     [](const Frame& b, const Frame& a) {
         // Measured on the bars alone, as the grey parts of the scene would dilute the change.
         return rises("bar chroma", meanOver(b, simframe::kColourBars, chromaOf),
                      meanOver(a, simframe::kColourBars, chromaOf));
     }},
    {"sharpness", "sharpness up raises the line pattern's high-frequency energy", kVisible, {{2321, 50}}, {{2321, 90}},
     [](const Frame& b, const Frame& a) {
         return rises("high-frequency energy", highFrequencyEnergy(b, simframe::kLinePattern),
                      highFrequencyEnergy(a, simframe::kLinePattern));
     }},
    {"sharpness", "sharpness down lowers it", kVisible, {{2321, 50}}, {{2321, 10}},
     [](const Frame& b, const Frame& a) {
         return falls("high-frequency energy", highFrequencyEnergy(b, simframe::kLinePattern),
                      highFrequencyEnergy(a, simframe::kLinePattern));
     }},
    {"mirror", "mirror 1 flips left to right", kVisible, {{2384, 0}}, {{2384, 1}}, mirrored(true, false)},
    {"mirror", "mirror 2 flips top to bottom", kVisible, {{2384, 0}}, {{2384, 2}}, mirrored(false, true)},
    {"mirror", "mirror 3 flips both ways", kVisible, {{2384, 0}}, {{2384, 3}}, mirrored(true, true)},
    {"mirror", "an unknown mirror value flips nothing", kVisible, {{2384, 0}}, {{2384, 7}}, equalFrames},
    {"night by the sensor", "night by the sensor turns R = G = B", kVisible, {{153, 0}}, {{153, 1}}, turnsGrey()},
    {"night by the sensor, timed", "so does it in timed mode", kVisible, {{144, 3}}, {{144, 3}, {153, 1}}, turnsGrey()},
    {"night forced", "the night mode turns R = G = B by day", kVisible, {{144, 0}}, {{144, 2}}, turnsGrey()},
    {"night by the sensor", "the day mode keeps colour at night", kVisible, {{144, 1}}, {{144, 1}, {153, 1}},
     equalFrames},
    {"infrared light, smart", "the infrared light brightens the night picture", kVisible, {{153, 1}},
     {{153, 1}, {160, 1}, {161, 0}, {162, 80}}, lumaRises(kWholeFrame)},
    {"infrared light, manual", "so does it in manual mode, by the manual strength", kVisible, {{153, 1}, {163, 80}},
     {{153, 1}, {160, 1}, {161, 1}, {163, 80}}, lumaRises(kWholeFrame)},
    {"infrared light, smart", "the infrared light does nothing by day", kVisible, {{153, 0}},
     {{153, 0}, {160, 1}, {162, 80}}, equalFrames},
    {"red gain", "red gain up reddens the white patch", kVisible, {{768, 4}, {770, 50}}, {{768, 4}, {770, 80}},
     colourGainRises(0)},
    {"blue gain", "blue gain up blues it", kVisible, {{768, 4}, {771, 50}}, {{768, 4}, {771, 80}}, colourGainRises(2)},
    {"red gain", "the gains count only in manual white balance", kVisible, {{768, 0}, {770, 50}},
     {{768, 0}, {770, 80}}, equalFrames},
    {"auto exposure", "a short max shutter holds the level and adds noise", kVisible, {{49, 6}}, {{49, kShortShutter}},
     levelHeldNoiseRises()},
    {"iris priority exposure", "so does it in iris priority", kVisible, {{16, 2}, {49, 6}},
     {{16, 2}, {49, kShortShutter}}, levelHeldNoiseRises()},
    {"shutter priority exposure", "a shorter fixed shutter darkens the picture", kVisible, {{16, 1}, {50, 6}},
     {{16, 1}, {50, 9}}, lumaFalls(kFlatPatch)},
    {"shutter priority exposure", "and makes it noisier", kVisible, {{16, 1}, {50, 6}}, {{16, 1}, {50, 9}},
     noiseRises()},
    {"manual exposure", "a longer fixed shutter brightens the picture", kVisible, {{16, 3}, {50, 6}},
     {{16, 3}, {50, 4}}, lumaRises(kFlatPatch)},
    {"sensor noise", "the flat patch shows noise", kVisible, {}, {},
     [](const Frame&, const Frame& a) { return rises("flat-patch noise over 0.2", 0.2, lumaDeviation(a, kFlatPatch)); }},
    {"3D noise reduction, auto", "3D noise reduction lowers the noise", kVisible, {{49, kShortShutter}},
     {{49, kShortShutter}, {2308, 1}, {2309, 0}, {2312, 100}}, noiseFalls()},
    {"3D noise reduction, manual", "by the manual strength in manual mode", kVisible, {{49, kShortShutter}},
     {{49, kShortShutter}, {2308, 1}, {2309, 1}, {2313, 100}}, noiseFalls()},
    {"2D noise reduction, auto", "2D noise reduction lowers the noise", kVisible, {{49, kShortShutter}},
     {{49, kShortShutter}, {2304, 1}, {2305, 0}, {2306, 100}}, noiseFalls()},
    {"2D noise reduction, manual", "by the manual strength in manual mode", kVisible, {{49, kShortShutter}},
     {{49, kShortShutter}, {2304, 1}, {2305, 1}, {2307, 100}}, noiseFalls()},
    {"2D noise reduction, auto", "switched off it does nothing", kVisible, {{2304, 0}, {2306, 0}},
     {{2304, 0}, {2306, 100}}, equalFrames},
    {"wide dynamic range", "WDR on lifts the dark corner and does not raise the bright window", kVisible,
     {{2368, 0}, {2369, 80}}, {{2368, 1}, {2369, 80}},
     [](const Frame& b, const Frame& a) {
         // The corner has to become strictly lighter; the window is looked at only after that
         // holds.
         const AssertionResult corner =
             rises("dark-corner mean", meanLuma(b, simframe::kDarkCorner), meanLuma(a, simframe::kDarkCorner));
         if (!corner)
             return corner;
         // Negated, this asks that the window does not get brighter. Since rises() is strict, the
         // tiny addition lets an unchanged mean pass: -200 is less than -200 + 1e-9.
         return rises("bright-window mean, negated", -meanLuma(b, simframe::kBrightWindow),
                      -meanLuma(a, simframe::kBrightWindow) + 1e-9);
     }},
    {"sensor range", "highlights clip at full scale before processing: brightness down greys the sky",
     kVisible, {{34, 50}}, {{34, 0}},
     [](const Frame& b, const Frame& a) {
         // The sky has to sit at full scale before the change, or the second half would say
         // nothing. If clipping came after brightness, a sky far above the scale could be lowered
         // and still end at 255; the fall shows that it was cut first.
         const AssertionResult full = holdsWithin("clipped sky", 255, meanLuma(b, kWindowSky), 0.5);
         return full ? falls("sky luma", meanLuma(b, kWindowSky), meanLuma(a, kWindowSky)) : full;
     }},
    {"defog", "defog raises the contrast of the hazed view", kVisible, {{2400, 0}, {2401, 100}},
     {{2400, 1}, {2401, 100}},
     [](const Frame& b, const Frame& a) {
         return rises("haze-view luma deviation", lumaDeviation(b, simframe::kHazeView),
                      lumaDeviation(a, simframe::kHazeView));
     }},
    {"zoom", "zoom at 2x fills the frame with the central half", kVisible, {{1568, kZoomWide}}, {{1568, kZoomTwice}},
     [](const Frame& b, const Frame& a) {
         const double centre = meanLuma(b, kCentralHalf);
         // The centre must differ from the whole frame by more than 4, twice the tolerance used
         // below. A frame that did not zoom would then miss the expected mean and fail.
         if (std::abs(centre - meanLuma(b)) <= 4.0)
             return AssertionFailure() << "the scene's centre looks like the whole frame: no test of zoom";
         return holdsWithin("zoomed frame's mean against the central half's", centre, meanLuma(a), 2.0);
     }},
    {"palette", "white hot is grey", kThermal, {{8201, 2}}, {{8201, 0}}, turnsGrey()},
    {"palette", "black hot inverts white hot", kThermal, {{8201, 0}}, {{8201, 1}},
     [](const Frame& b, const Frame& a) { return holdsWithin("inverted mean luma", 255 - meanLuma(b), meanLuma(a), 1.0); }},
    {"palette", "an unknown palette shows iron", kThermal, {{8201, 2}}, {{8201, 99}}, equalFrames},
    {"brightness", "brightness works on the thermal picture", kThermal, {{34, 50}}, {{34, 70}},
     lumaRises(kWholeFrame)},
};

// GoogleTest finds this through the parameter's type and uses it to print a case; otherwise it
// would print the raw bytes of the struct.
void PrintTo(const EffectCase& c, std::ostream* out) { *out << c.effect << ": " << c.change; }

class EffectTest : public testing::TestWithParam<EffectCase> {};

TEST_P(EffectTest, ChangesTheFrameAsExpected)
{
    const EffectCase& c = GetParam();
    // Both frames are rendered from the settings given here, not from values held by the simulated
    // processor, so this test needs no reset.
    const Frame before = simframe::renderFrame(c.channel, c.before);
    const Frame after = simframe::renderFrame(c.channel, c.after);
    EXPECT_TRUE(c.check(before, after)) << c.effect << ": " << c.change;
}

INSTANTIATE_TEST_SUITE_P(Preview, EffectTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EffectCase>& info) {
                             // Effects repeat in the table, and test names must be unique, so the
                             // row's index goes first. Names may hold just letters, digits and
                             // underscores: row 12 becomes 12_night_by_the_sensor__timed.
                             std::string name = std::to_string(info.index) + "_" + info.param.effect;
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char can have.
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A new row in the renderer's table fails here until the case table covers it.
TEST(PreviewTable, EveryEffectHasACase)
{
    std::set<std::string> covered;
    for (const EffectCase& c : kCases)
        covered.insert(c.effect);
    for (const simframe::Effect& effect : simframe::effectTable())
        EXPECT_TRUE(covered.count(effect.name)) << "no case for the effect \"" << effect.name << "\"";
}

// The other direction: a misspelt or removed effect name would otherwise run as a case and cover
// nothing.
TEST(PreviewTable, CasesNameRowsOfTheTable)
{
    std::set<std::string> rows;
    for (const simframe::Effect& effect : simframe::effectTable())
        rows.insert(effect.name);
    for (const EffectCase& c : kCases)
        EXPECT_TRUE(rows.count(c.effect)) << "\"" << c.effect << "\" is not a row of the effect table";
}

TEST(PreviewFrame, IsAtLeast640By360AndTheSameForTheSameState)
{
    // The short shutter brings much gain and so much noise, which makes this a real test of
    // repeatability: the noise has to be the same on every rendering.
    const Settings settings{{34, 60}, {49, kShortShutter}};
    const Frame first = simframe::renderFrame(kVisible, settings);
    EXPECT_GE(first.width, 640);
    EXPECT_GE(first.height, 360);
    // One factor is widened to size_t first, so the whole product is calculated in that type.
    EXPECT_EQ(static_cast<size_t>(first.width) * first.height * simframe::kColours, first.rgb.size());
    EXPECT_TRUE(equalFrames(first, simframe::renderFrame(kVisible, settings)));
}

TEST(PreviewFrame, ChannelsShowTheirOwnScenes)
{
    const Frame visible = simframe::renderFrame(kVisible, {});
    const Frame thermal = simframe::renderFrame(kThermal, {});
    EXPECT_FALSE(equalFrames(visible, thermal));
    EXPECT_GT(largestChroma(thermal), 100) << "the thermal channel shows false colour when no palette is held";
}

// A thermal core hands out its picture with its temporal noise filtered to a small share of one
// temperature level: the palette, reading whole levels, shows it almost nowhere.
TEST(PreviewFrame, ThermalNoiseStaysWithinATemperatureLevel)
{
    const Frame noisy = simframe::renderFrame(kThermal, {});
    // The same scene taken directly to bytes, without the processing that adds noise, as the
    // reference to count against.
    const Frame clean = simframe::quantise(simframe::unmodifiedPicture(simframe::sceneOf(kThermal)));
    // Must hold before the loop, which uses one index for both frames.
    ASSERT_EQ(clean.rgb.size(), noisy.rgb.size());
    size_t changed = 0;
    // Steps by whole pixels, so a pixel counts once even when several of its colours differ. The
    // end pointer is formed by addition, because indexing one past the last element would not be
    // allowed.
    for (size_t i = 0; i < clean.rgb.size(); i += simframe::kColours)
        changed += !std::equal(&clean.rgb[i], &clean.rgb[i] + simframe::kColours, &noisy.rgb[i]);
    const size_t pixels = clean.rgb.size() / simframe::kColours;
    // Less than one pixel in a hundred: in a frame of 640 by 360, with 230400 pixels, the count
    // has to stay under 2304.
    EXPECT_LT(changed, pixels / 100) << changed << " of " << pixels << " pixels changed colour";
}

class ProcessorFrameTest : public testing::Test {
protected:
    // These tests render from the values the simulated processor holds, which are shared by the
    // whole program, so each starts from the reset state and leaves it behind.
    void SetUp() override { simisp::reset(); }
    void TearDown() override { simisp::reset(); }
};

TEST_F(ProcessorFrameTest, FollowsTheValuesTheProcessorHolds)
{
    const Frame powerOn = simframe::renderFrame(kVisible);
    int32_t brightness = 80;
    // Goes through the driver call and not through the simulator's setter, so the path a real
    // caller takes is covered too. The value is passed by address, and 0 means success.
    ASSERT_EQ(0, ia_ioctrl_v2(kVisible, static_cast<ia_cmd_e>(34), IA_CMD_OPT_SET, &brightness));
    const Frame brighter = simframe::renderFrame(kVisible);
    EXPECT_GT(meanLuma(brighter), meanLuma(powerOn));
    // Rendering without settings has to equal rendering with the held values passed in, which ties
    // the two forms together.
    EXPECT_TRUE(equalFrames(brighter, simframe::renderFrame(kVisible, simisp::heldValues(kVisible))));
    EXPECT_TRUE(equalFrames(simframe::renderFrame(kThermal, {}), simframe::renderFrame(kThermal)))
        << "a value on one channel changed the other";
}

TEST(PreviewPng, DecodesToTheSamePixels)
{
    for (int channel : {kVisible, kThermal}) {
        // Gain noise and the mirror are switched on so that the visible frame is far from smooth,
        // a harder input for the encoder than even areas.
        const Frame frame = simframe::renderFrame(channel, {{49, kShortShutter}, {2384, 1}});
        const std::string png = simframe::encodePng(frame);
        ASSERT_GT(png.size(), 8u);
        // The eight bytes that start every PNG stream. The size check above makes sure there is
        // something after them.
        EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n"), png.substr(0, 8));
        const std::optional<Frame> decoded = simframe::decodePng(png);
        ASSERT_TRUE(decoded) << channel;
        // Width and height are compared separately because the frame comparison looks at the bytes
        // alone; swapped sides would give the same number of them.
        EXPECT_EQ(frame.width, decoded->width);
        EXPECT_EQ(frame.height, decoded->height);
        EXPECT_TRUE(equalFrames(frame, *decoded)) << channel;
    }
}

TEST(PreviewPng, RefusesBrokenInput)
{
    const std::string png = simframe::encodePng(simframe::renderFrame(kVisible, {}));
    EXPECT_FALSE(simframe::decodePng(""));
    EXPECT_FALSE(simframe::decodePng("not a png"));
    // Half of a valid stream starts with the right signature, so the decoder has to notice the
    // early end and give no partial frame.
    EXPECT_FALSE(simframe::decodePng(png.substr(0, png.size() / 2)));
    Frame inconsistent = simframe::renderFrame(kVisible, {});
    // One byte short, the pixel data no longer matches width times height times colours. The
    // encoder reports this with an empty string.
    inconsistent.rgb.pop_back();
    EXPECT_TRUE(simframe::encodePng(inconsistent).empty());
}

} // namespace
