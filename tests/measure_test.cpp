// Picture quality as numbers: the figures follow the settings that should move them, the report
// shows each change since the last measure, and the program prints them as its other results.
#include <gtest/gtest.h>

#ifdef TARVIX_HOST_MEASURES

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "FrameMeasures.h"
#include "MeasureReport.h"
#include "ProcessRunner.h"
#include "SimFrame.h"
#include "TestSupport.h"

namespace {

using simframe::Settings;

// The processor's commands the tests turn.
constexpr u32 kBrightness = 34;
constexpr u32 kMaxShutter = 49;
constexpr u32 kNr2dSwitch = 2304;
constexpr u32 kNr2dMode = 2305;
constexpr u32 kNr2dManual = 2307;
constexpr u32 kNr3dSwitch = 2308;
constexpr u32 kNr3dMode = 2309;
constexpr u32 kNr3dManual = 2313;
constexpr u32 kSaturation = 2337;
constexpr u32 kSharpness = 2321;
constexpr u32 kContrast = 2353;
// Used for both noise-reduction modes; the tests set it together with a manual strength.
constexpr int32_t kManual = 1;
// A shutter of 1/1000 s under automatic exposure: the gain that keeps the level brings noise
// well above one 8-bit step.
constexpr int32_t kShortShutter = 12;
constexpr int kVisible = 0;
// The greys run from the white patch to the last patch of the chart, so loops over them start
// here.
constexpr int kFirstNeutral = simframe::kWhitePatch;
// About one just-noticeable difference.
constexpr double kNoticeable = 1.0;

// Hands the settings straight to the renderer and sets nothing in the simulated processor, so
// these tests need no reset between them.
Measurement measured(const Settings& settings) { return measureFrame(simframe::renderFrame(kVisible, settings)); }

TEST(Measure, TheUnchangedSceneShowsTheChartsColoursAndLevels)
{
    const Measurement plain = measured({});
    // Half a noticeable difference is the most that any patch may be off, which leaves later tests
    // a baseline close to zero.
    EXPECT_LT(plain.colourMax, kNoticeable / 2);
    EXPECT_LE(plain.colourMean, plain.colourMax);
    ASSERT_EQ(toneLevels().size(), plain.tone.size());
    for (size_t i = 0; i < plain.tone.size(); ++i) {
        EXPECT_NEAR(plain.tone[i], toneLevels()[i], 0.5) << "step " << i;
        // The first step has no darker neighbour to compare with. From then on each level must be
        // strictly higher, so a flat stretch fails too.
        if (i > 0) {
            EXPECT_GT(plain.tone[i], plain.tone[i - 1]) << "the tone curve falls at step " << i;
        }
    }
}

TEST(Measure, ToneLevelsAreTheChartsGreysDarkestFirst)
{
    const std::vector<int>& levels = toneLevels();
    ASSERT_EQ(static_cast<size_t>(simframe::kChartPatches - kFirstNeutral), levels.size());
    // The chart runs from white to black while the levels run from dark to light, so they are in
    // the reverse order of the patches.
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
    // The black patch's level is the darkest step, the white's the lightest.
    EXPECT_EQ(simframe::chartColour(simframe::kChartPatches - 1).srgb[0], levels.front());
    EXPECT_EQ(simframe::chartColour(simframe::kWhitePatch).srgb[0], levels.back());
}

TEST(Measure, ColourErrorRisesWhenSaturationGoesToZeroButTheGreysStay)
{
    const Measurement plain = measured({});
    const Measurement grey = measured({{kSaturation, 0}});
    // The margins of 5 and 10 noticeable differences keep rounding or noise from passing for the
    // effect of the setting.
    EXPECT_GT(grey.colourMean, plain.colourMean + 5 * kNoticeable);
    EXPECT_GT(grey.colourMax, plain.colourMax + 10 * kNoticeable);
    // Greys have no colour to lose, so their errors stay below 1 even at saturation 0. Dark skin,
    // patch 0, has some and must exceed it.
    for (int i = kFirstNeutral; i < simframe::kChartPatches; ++i)
        EXPECT_LT(grey.patches[i], kNoticeable) << simframe::chartColour(i).name;
    EXPECT_GT(grey.patches[0], kNoticeable) << "dark skin";
}

// Strong enough a noise reduction that no pixel of the grey patch differs.
const Settings kQuiet{{kNr3dSwitch, 1}, {kNr3dMode, kManual}, {kNr3dManual, 100}};

// Starts from the noisiest case, a short shutter with both noise reductions off, and lays the
// given settings over it.
Settings noisy(std::initializer_list<Settings::value_type> more)
{
    Settings settings{{kMaxShutter, kShortShutter}, {kNr2dSwitch, 0}, {kNr3dSwitch, 0}};
    for (const auto& [cmd, value] : more)
        settings[cmd] = value;
    return settings;
}

TEST(Measure, SnrRisesWithStrongerNoiseReduction)
{
    // Each series turns on one kind of noise reduction and leaves the other off, so a rise can
    // only come from the strength that changes. The 3D series ends at 90; kQuiet, at 100 and
    // without the short shutter, already has an infinite ratio, which the finite check below would
    // reject.
    const std::vector<Settings> strongerAndStronger[] = {
        {noisy({}), noisy({{kNr3dSwitch, 1}, {kNr3dMode, kManual}, {kNr3dManual, 30}}),
         noisy({{kNr3dSwitch, 1}, {kNr3dMode, kManual}, {kNr3dManual, 60}}),
         noisy({{kNr3dSwitch, 1}, {kNr3dMode, kManual}, {kNr3dManual, 90}})},
        {noisy({}), noisy({{kNr2dSwitch, 1}, {kNr2dMode, kManual}, {kNr2dManual, 30}}),
         noisy({{kNr2dSwitch, 1}, {kNr2dMode, kManual}, {kNr2dManual, 60}}),
         noisy({{kNr2dSwitch, 1}, {kNr2dMode, kManual}, {kNr2dManual, 100}})},
    };
    for (const std::vector<Settings>& series : strongerAndStronger) {
        // Below any finite ratio, so the first step passes whatever its value and only later steps
        // are really compared.
        double before = -INFINITY;
        for (size_t i = 0; i < series.size(); ++i) {
            const double snr = measured(series[i]).snrDb;
            EXPECT_TRUE(std::isfinite(snr)) << "step " << i;
            EXPECT_GT(snr, before) << "step " << i;
            before = snr;
        }
    }
    // Without any noise reduction the short shutter's gain costs signal to noise.
    EXPECT_LT(measured(noisy({})).snrDb, measured({{kNr2dSwitch, 0}, {kNr3dSwitch, 0}}).snrDb);
}

TEST(Measure, APatchWithoutVariationHasAnInfiniteSnr)
{
    simframe::Frame flat = simframe::renderFrame(kVisible, {});
    // Every byte is 100 while the frame keeps its size, so measureFrame accepts it. With no
    // variation there is no noise to divide by, and the result has to be infinity, not NaN.
    std::fill(flat.rgb.begin(), flat.rgb.end(), uint8_t{100});
    EXPECT_EQ(INFINITY, measureFrame(flat).snrDb);
}

TEST(Measure, SharpnessRisesWithTheSharpnessSetting)
{
    // Starting at zero also demands that the softest picture has some measurable contrast.
    double before = 0;
    for (int32_t sharpness : {40, 44, 48, 50, 52}) {
        const double contrast = measured({{kSharpness, sharpness}}).sharpness;
        // The rise must be strict while 1.0 is the ceiling, so a series that reached the ceiling
        // before its last setting would fail at the next step.
        EXPECT_GT(contrast, before) << "sharpness " << sharpness;
        EXPECT_LE(contrast, 1.0) << "sharpness " << sharpness;
        before = contrast;
    }
}

TEST(Measure, ToneFollowsBrightnessAndContrast)
{
    const Measurement plain = measured({});
    const Measurement brighter = measured({{kBrightness, 60}});
    const Measurement steeper = measured({{kContrast, 60}});
    // Brightness has to lift each step by more than 5 levels, the darkest and the lightest
    // included.
    for (size_t i = 0; i < plain.tone.size(); ++i)
        EXPECT_GT(brighter.tone[i], plain.tone[i] + 5) << "step " << i;
    // Contrast turns the curve about its middle: the darkest step sinks and the lightest rises,
    // which a plain shift in brightness could not do.
    EXPECT_LT(steeper.tone.front(), plain.tone.front());
    EXPECT_GT(steeper.tone.back(), plain.tone.back());
}

// The page's threads and the prompt may measure at once: the shared conversion and the tables
// made on first use give each the same figures.
TEST(Measure, MeasurementsAtOnceOnSeveralThreadsAgree)
{
    constexpr int kThreads = 4;
    const simframe::Frame frame = simframe::renderFrame(kVisible, {{kSaturation, 20}});
    // Has its full size before the threads start. Each thread writes only the element of its own
    // index, captured by value because the loop changes i, and the frame is only read.
    std::vector<Measurement> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&frame, &results, i] { results[i] = measureFrame(frame); });
    for (std::thread& thread : threads)
        thread.join();
    // The figures are compared exactly: the same arithmetic on the same frame leaves no room for a
    // tolerance.
    for (const Measurement& result : results) {
        EXPECT_EQ(results.front().patches, result.patches);
        EXPECT_EQ(results.front().tone, result.tone);
        EXPECT_EQ(results.front().snrDb, result.snrDb);
        EXPECT_EQ(results.front().sharpness, result.sharpness);
    }
    // Guards against results that agree only because they are empty or zero; saturation 20 must
    // give a visible colour error.
    EXPECT_GT(results.front().colourMean, kNoticeable);
}

TEST(Measure, RefusesAFrameOfAnotherSize)
{
    // Here the buffer fits the stated 64 by 36, so only the dimensions are wrong. The second frame
    // keeps the right dimensions with half the bytes, so each check is tested alone.
    simframe::Frame small{64, 36, std::vector<uint8_t>(64 * 36 * simframe::kColours)};
    EXPECT_THROW(measureFrame(small), std::invalid_argument);
    simframe::Frame short_ = simframe::renderFrame(kVisible, {});
    short_.rgb.resize(short_.rgb.size() / 2);
    EXPECT_THROW(measureFrame(short_), std::invalid_argument);
}

bool hasLine(const std::vector<std::string>& lines, const std::string& start)
{
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test that does not scan the rest of the line.
    return std::any_of(lines.begin(), lines.end(),
                       [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
}

TEST(MeasureReport, TheFirstMeasurementSaysSoAndTheNextShowsEachChange)
{
    // Measured with kQuiet so that both pictures have an infinite ratio and only the colours
    // differ between them.
    const Measurement plain = measured(kQuiet);
    Settings greySettings = kQuiet;
    greySettings[kSaturation] = 0;
    const Measurement grey = measured(greySettings);
    // An empty optional stands for no earlier measurement, so the report ends by saying so and
    // shows no changes.
    const std::vector<std::string> first = measureLines(plain, std::nullopt);
    EXPECT_EQ("measure: first measurement", first.back());
    EXPECT_FALSE(hasLine(first, "measure: tone change:"));

    const std::vector<std::string> next = measureLines(grey, plain);
    EXPECT_FALSE(hasLine(next, "measure: first measurement"));
    // Builds the expected text from the unrounded figures, as the change is rounded once, after
    // subtracting. With 1.004 and 0.996 it reads 0.01, while subtracting the printed 1.00 and 1.00
    // would give 0.00. The plus signs can be fixed text because losing saturation raises both
    // errors.
    std::ostringstream colour;
    colour.precision(2);
    colour << std::fixed << "measure: colour mean " << grey.colourMean << " (+" << grey.colourMean - plain.colourMean
           << ") max " << grey.colourMax << " (+" << grey.colourMax - plain.colourMax << "), worst: ";
    EXPECT_TRUE(hasLine(next, colour.str())) << colour.str() << "\n" << next.front();
    EXPECT_TRUE(hasLine(next, "measure: tone change: "));
    // Saturation does not touch the edge contrast, so the change is zero. The figure 0.893 is
    // pinned, and a change to the scene or the sharpness measure has to update it here and in the
    // program test.
    EXPECT_TRUE(hasLine(next, "measure: sharpness 0.893 (+0.000)"));
    // Infinity minus infinity is NaN, so two infinite ratios need their own case to show +0.0.
    EXPECT_TRUE(hasLine(next, "measure: noise snr infinite (no pixel of the patch differs) (+0.0)"));
    // Four lines of patches, one a row of the chart.
    EXPECT_TRUE(hasLine(next, "measure: patches 19-24: "));
}

TEST(MeasureReport, AnSnrThatBecomesFiniteShowsWhatItWas)
{
    const Measurement clean = measured(kQuiet);
    const Measurement noisier = measured(noisy({}));
    // Stops the test if the quiet picture has become measurable, since the lines below would then
    // no longer cover the step from infinite to finite.
    ASSERT_FALSE(std::isfinite(clean.snrDb));
    const std::vector<std::string> lines = measureLines(noisier, clean);
    const auto snr = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.rfind("measure: noise snr ", 0) == 0; });
    // Must come before the iterator is used: reading through the end iterator is undefined.
    ASSERT_NE(lines.end(), snr);
    EXPECT_NE(std::string::npos, snr->find(" dB (was infinite)")) << *snr;
    // JSON has no infinity, so the change is null as soon as one of the two ratios is infinite,
    // even though the new one is finite here.
    EXPECT_TRUE(measureJson(noisier, clean)["change"]["noise"]["snr_db"].is_null());
    EXPECT_TRUE(measureJson(clean, std::nullopt)["noise"]["snr_db"].is_null());
}

TEST(MeasureReport, JsonHoldsEveryFigureAndItsChange)
{
    const Measurement plain = measured({});
    const Measurement softer = measured({{kSharpness, 40}});
    const Json first = measureJson(plain, std::nullopt);
    EXPECT_EQ(static_cast<size_t>(simframe::kChartPatches), first["colour"]["patches"].size());
    EXPECT_EQ(toneLevels().size(), first["tone"].size());
    EXPECT_TRUE(first["change"].is_null());
    const Json next = measureJson(softer, plain);
    // Changes are new minus old. Sharpness 40 gives a softer picture than the default, so the next
    // check expects a negative number.
    EXPECT_NEAR(softer.sharpness - plain.sharpness, next["change"]["sharpness"].get<double>(), 1e-4);
    EXPECT_LT(next["change"]["sharpness"].get<double>(), 0.0);
    EXPECT_EQ(static_cast<size_t>(simframe::kChartPatches), next["change"]["colour"]["patches"].size());
    EXPECT_EQ(toneLevels().size(), next["change"]["tone"].size());
}

#ifdef TARVIX_HOST_EXE

// Runs the real program as a separate process for each call, on a device root that belongs to one
// test. Commands that have to see each other's effect are therefore passed in one run.
class MeasureProgramTest : public testing::Test {
protected:
    // The program on this test's device, to its end; its standard error is not looked at.
    ProcessResult run(const std::vector<std::string>& commands)
    {
        // The fixed options come first, so a test can add options of its own, such as --json,
        // before its command words.
        std::vector<std::string> args{TARVIX_HOST_EXE, "--root", m_device.path(), "--console", "/dev/null"};
        args.insert(args.end(), commands.begin(), commands.end());
        return runProcess(ProcessCommand(args));
    }

    DeviceRoot m_device;
};

// Keeps the keys in the order they were printed; the plain json type sorts them by name, and the
// check for the first key would then mean nothing.
std::vector<nlohmann::ordered_json> jsonLines(const std::string& out)
{
    std::vector<nlohmann::ordered_json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::ordered_json::parse(line));
    return objects;
}

TEST_F(MeasureProgramTest, JsonIsOneObjectLineAMeasureWithTheChangeSinceTheLast)
{
    const ProcessResult finished = run({"--json", "measure", "set", "saturation", "0", "measure"});
    ASSERT_EQ(0, finished.status) << finished.out;
    const std::vector<nlohmann::ordered_json> objects = jsonLines(finished.out);
    // Stops here unless there are three objects, because the measurements are taken from positions
    // 0 and 2.
    ASSERT_EQ(3u, objects.size()) << finished.out; // the set's result between the two
    const nlohmann::ordered_json& first = objects[0];
    const nlohmann::ordered_json& second = objects[2];
    for (const nlohmann::ordered_json* object : {&first, &second}) {
        EXPECT_EQ("measure", (*object)["command"]);
        EXPECT_TRUE((*object)["colour"]["mean"].is_number());
        EXPECT_TRUE((*object)["colour"]["max"].is_number());
        EXPECT_EQ(static_cast<size_t>(simframe::kChartPatches), (*object)["colour"]["patches"].size());
        EXPECT_TRUE((*object)["noise"].contains("snr_db"));
        EXPECT_EQ(toneLevels().size(), (*object)["tone"].size());
        EXPECT_TRUE((*object)["sharpness"].is_number());
    }
    // Relies on the ordered type from jsonLines(): this is the first key as printed.
    EXPECT_EQ("command", first.begin().key());
    EXPECT_TRUE(first["change"].is_null());
    // The device's own settings keep the tone curve rising.
    const std::vector<double> tone = first["tone"].get<std::vector<double>>();
    // Looks for the first neighbours where the left is not below the right. Levels 10, 20, 20
    // would stop at the pair of 20s, so reaching the end means the curve rises strictly.
    EXPECT_TRUE(std::adjacent_find(tone.begin(), tone.end(), std::greater_equal<>()) == tone.end()) << first["tone"];
    EXPECT_GT(second["colour"]["mean"].get<double>(), first["colour"]["mean"].get<double>());
    // Three figures rounded on their own meet here, so the tolerance is wider than for a single
    // one.
    EXPECT_NEAR(second["colour"]["mean"].get<double>() - first["colour"]["mean"].get<double>(),
                second["change"]["colour"]["mean"].get<double>(), 2e-4);
}

TEST_F(MeasureProgramTest, TextNamesTheFirstMeasurementOnceAndRefusesArguments)
{
    const ProcessResult twice = run({"measure", "measure"});
    ASSERT_EQ(0, twice.status) << twice.out;
    size_t firsts = 0;
    for (size_t at = twice.out.find("measure: first measurement"); at != std::string::npos;
         at = twice.out.find("measure: first measurement", at + 1))
        ++firsts;
    // Two measurements in one run: only the first may say it has nothing to compare with, and the
    // second shows zero change instead.
    EXPECT_EQ(1u, firsts) << twice.out;
    EXPECT_NE(std::string::npos, twice.out.find("measure: sharpness 0.893 (+0.000)")) << twice.out;
    // A surplus word ends the program with status 2, unlike a picture that cannot be measured,
    // which still ends with 0.
    EXPECT_EQ(2, run({"measure", "now"}).status);
}

TEST_F(MeasureProgramTest, AMirroredOrZoomedPictureIsNotMeasured)
{
    // Two values of the mirror command and one zoom step each move the chart away from where the
    // patches are read, so figures taken there would describe the wrong areas.
    const std::vector<std::string> rows[] = {
        {"set", "(2384,1)", "measure"}, {"set", "(2384,2)", "measure"}, {"zoom", "in", "measure"}};
    for (const std::vector<std::string>& commands : rows) {
        const std::string shown = ::testing::PrintToString(commands);
        const ProcessResult finished = run(commands);
        // A refused measurement is reported as a result and not as a failure, so the status stays
        // 0.
        EXPECT_EQ(0, finished.status) << shown;
        EXPECT_EQ(std::string::npos, finished.out.find("measure: colour")) << shown << "\n" << finished.out;
        EXPECT_NE(std::string::npos, finished.out.find("measure: not measured, the chart is out of place ("))
            << shown << "\n" << finished.out;
    }
    // Undoes both moves within one run and measures after that. A mean of 0.00 shows that the
    // chart is back in place, not just that measuring is allowed again.
    const ProcessResult back = run({"set", "(2384,1)", "set", "(2384,0)", "zoom", "in", "zoom", "out", "measure"});
    EXPECT_NE(std::string::npos, back.out.find("measure: colour mean 0.00")) << back.out;
}

TEST_F(MeasureProgramTest, TheThermalChannelIsNotMeasured)
{
    // Both channels share one run, so the refusal on the thermal one must neither stop the visible
    // one's figures nor change the exit status. The prefixes ch1 and ch2 tell their lines apart.
    const ProcessResult both = run({"--device-type", "14", "--channel", "both", "measure"});
    ASSERT_EQ(0, both.status) << both.out;
    EXPECT_NE(std::string::npos, both.out.find("ch1 measure: colour mean ")) << both.out;
    EXPECT_NE(std::string::npos, both.out.find("ch2 measure: not measured, the thermal scene holds no chart"))
        << both.out;
}

#endif

} // namespace

#endif
