// The page's measure route: the figures of the frame the preview shows, measured once per
// version of the held values, each with its change since the picture last changed, and the
// refusals of the measure command.
#include <gtest/gtest.h>

#ifdef TARVIX_HOST_MEASURES

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FrameMeasures.h"
#include "IaCommands.h"
#include "MeasureRoute.h"
#include "Output.h"
#include "SimCamera.h"
#include "SimFrame.h"
#include "SimIsp.h"
#include "TestScene.h"

namespace {

// The tests call measureReply directly with a hand-built request, so no server runs, and read the
// JSON or refusal text it returns. Settings are changed in the simulated processor, whose held
// values the camera numbers with a version. The route measures again when that version moves for
// the asked channel, and routeMeasures() lets the tests count this. Order matters in the change
// tests: an earlier request supplies the picture that a later one is compared with.
constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kConflict = 409;
constexpr u32 kSaturation = 2337;
constexpr u32 kBrightness = 34;
constexpr int32_t kWbManual = 4;
// The simulator counts channels from 0 while requests and replies count from 1, so this is channel
// 1 in the answers.
constexpr int kVisible = 0;
constexpr size_t kWorst = 3;
// Tolerance for comparing a figure read from the JSON with the double it came from.
constexpr double kJsonPlaces = 1e-4;

// Without parameters the request names no channel, and the route then answers for channel 1.
HttpRequest measureRequest(const std::map<std::string, std::string>& params = {})
{
    HttpRequest request;
    request.method = "GET";
    request.path = "/api/measure";
    request.params = params;
    return request;
}

// The members are built before SetUp runs, so the reset happens with the camera already in place.
class MeasureRouteTest : public testing::Test {
protected:
    void SetUp() override { simisp::reset(); }
    void TearDown() override { simisp::reset(); }

    nlohmann::json figures()
    {
        // The checks here are EXPECT because ASSERT needs a function returning void. A refusal
        // therefore goes on to the parser, which throws on its plain text.
        const Reply reply = measureReply(camera, measureRequest());
        EXPECT_EQ(kOk, reply.status) << reply.body;
        EXPECT_EQ("application/json", reply.contentType);
        return nlohmann::json::parse(reply.body);
    }

    // Must stay declared before the camera, whose constructor takes it, since members are built in
    // the order of their declaration.
    Output out{STDOUT_FILENO, ResultForm::names};
    SimCamera camera{out, false};
};

TEST_F(MeasureRouteTest, AnswersTheShownFramesFiguresWithTheChartsLayout)
{
    simisp::setValue(kVisible, kSaturation, 20);
    const nlohmann::json answer = figures();
    // Measures the same settings without the route, which gives figures to check the answer
    // against. Saturation 20 keeps them apart from those of an untouched scene.
    const Measurement expected = measureFrame(simframe::renderFrame(kVisible));
    EXPECT_EQ(1, answer["channel"]);
    EXPECT_EQ(camera.heldVersion(kVisible), answer["version"].get<uint64_t>());
    EXPECT_NEAR(expected.colourMean, answer["colour"]["mean"].get<double>(), kJsonPlaces);
    EXPECT_NEAR(expected.sharpness, answer["sharpness"].get<double>(), kJsonPlaces);
    ASSERT_EQ(toneLevels().size(), answer["tone_levels"].size());
    EXPECT_EQ(answer["tone"].size(), answer["tone_levels"].size());
    EXPECT_EQ(toneLevels().front(), answer["tone_levels"][0]);

    const nlohmann::json& layout = answer["layout"];
    ASSERT_EQ(static_cast<size_t>(simframe::kChartPatches), layout["patches"].size());
    for (int i = 0; i < simframe::kChartPatches; ++i) {
        const nlohmann::json& patch = layout["patches"][i];
        const simframe::Region region = simframe::chartPatch(i);
        EXPECT_EQ(simframe::chartColour(i).name, patch["name"]) << i;
        EXPECT_EQ(region.x, patch["x"]) << i;
        EXPECT_EQ(region.y, patch["y"]) << i;
        EXPECT_EQ(region.width, patch["width"]) << i;
        EXPECT_EQ(region.height, patch["height"]) << i;
        // The page needs patches that lie inside the picture, so the right and lower edges are
        // checked against the layout's own size.
        EXPECT_LE(patch["x"].get<int>() + patch["width"].get<int>(), layout["width"].get<int>()) << i;
        EXPECT_LE(patch["y"].get<int>() + patch["height"].get<int>(), layout["height"].get<int>()) << i;
    }
    EXPECT_EQ(simframe::sceneOf(kVisible).image.width, layout["width"]);

    // The worst patches are those of the largest errors of the patch list, largest first.
    const nlohmann::json& worst = answer["worst"];
    ASSERT_EQ(kWorst, worst.size());
    std::vector<double> errors = answer["colour"]["patches"].get<std::vector<double>>();
    // Sorting through reverse iterators puts the largest error first.
    std::sort(errors.rbegin(), errors.rend());
    for (size_t i = 0; i < kWorst; ++i) {
        const int patch = worst[i]["patch"];
        EXPECT_EQ(layout["patches"][patch]["name"], worst[i]["name"]) << i;
        EXPECT_EQ(answer["colour"]["patches"][patch], worst[i]["error"]) << i;
        // Exact equality works because both numbers come from the same JSON. Comparing errors
        // rather than patch numbers also leaves the order of equal errors open.
        EXPECT_EQ(errors[i], worst[i]["error"].get<double>()) << i;
    }
    EXPECT_EQ(answer["colour"]["max"], worst[0]["error"]);
}

TEST_F(MeasureRouteTest, MeasuresOncePerVersionOfTheHeldValues)
{
    simisp::setValue(kVisible, kBrightness, 60);
    const nlohmann::json first = figures();
    // The counter is a free function and not tied to this fixture, so the test compares it with
    // this reading instead of a fixed number.
    const uint64_t measured = routeMeasures();
    for (int request = 0; request < 3; ++request)
        EXPECT_EQ(first, figures());
    EXPECT_EQ(measured, routeMeasures());
    // A change on the other channel leaves this channel's figures alone.
    simisp::setValue(1, kBrightness, 70);
    EXPECT_EQ(first, figures());
    EXPECT_EQ(measured, routeMeasures());

    // Requests at once for a new version measure it once between them.
    simisp::setValue(kVisible, kBrightness, 70);
    std::vector<std::thread> pages;
    // Sized before the threads start and not resized afterwards, so the references they hold stay
    // valid. Each thread writes only its own element, which needs no lock.
    std::vector<Reply> replies(4);
    for (Reply& reply : replies)
        pages.emplace_back([this, &reply] { reply = measureReply(camera, measureRequest()); });
    for (std::thread& page : pages)
        page.join();
    // Four requests arrive for one new version, yet the count goes up by one: the others must wait
    // for or reuse that measurement.
    EXPECT_EQ(measured + 1, routeMeasures());
    for (const Reply& reply : replies)
        EXPECT_EQ(replies.front().body, reply.body);
    EXPECT_NE(first, nlohmann::json::parse(replies.front().body));
}

TEST_F(MeasureRouteTest, EachFigureChangesAgainstThePictureBeforeItsLatestChange)
{
    // This request has to come before the change, as it supplies the picture the grey one is
    // compared with.
    const nlohmann::json plain = figures();
    simisp::setValue(kVisible, kSaturation, 0);
    const nlohmann::json grey = figures();
    // Stops the test on null, because the lookups below need an object.
    ASSERT_FALSE(grey["before"].is_null());
    EXPECT_EQ(plain["colour"], grey["before"]["colour"]);
    EXPECT_GT(grey["colour"]["mean"].get<double>(), plain["colour"]["mean"].get<double>());
    // The tolerance is doubled because the difference of two rounded figures is compared with a
    // change rounded on its own.
    EXPECT_NEAR(grey["colour"]["mean"].get<double>() - plain["colour"]["mean"].get<double>(),
                grey["change"]["colour"]["mean"].get<double>(), 2 * kJsonPlaces);

    // A held value the picture does not show (red gain under automatic white balance) is a new
    // version with the same figures: the change shown stays the saturation's.
    simisp::setValue(kVisible, iacmd::kRedGain, 90);
    // The version moves although the picture does not. Comparing with the previous version instead
    // of the previous picture would turn the change into zeros here.
    const nlohmann::json unseen = figures();
    EXPECT_GT(unseen["version"].get<uint64_t>(), grey["version"].get<uint64_t>());
    EXPECT_EQ(grey["change"], unseen["change"]);
    EXPECT_EQ(grey["before"], unseen["before"]);

    // Once shown (manual white balance), it is the latest change.
    simisp::setValue(kVisible, iacmd::kWbMode, kWbManual);
    const nlohmann::json tinted = figures();
    // The earlier picture is now the grey one, not the plain one: the comparison moved on by one
    // visible change.
    EXPECT_EQ(grey["colour"], tinted["before"]["colour"]);
    EXPECT_NE(grey["change"], tinted["change"]);
}

TEST_F(MeasureRouteTest, RefusesWhatMeasureRefusesAndAnyOtherChannel)
{
    // Channel 2 is a valid choice that cannot be measured, so it gets 409, whereas a channel that
    // does not exist gets 400 further down.
    const Reply thermal = measureReply(camera, measureRequest({{"channel", "2"}}));
    EXPECT_EQ(kConflict, thermal.status);
    EXPECT_EQ("not measured: the thermal scene holds no chart\n", thermal.body);
    const struct {
        u32 cmd;
        int32_t value;
        const char* reason;
    } moved[] = {{iacmd::kMirror, 1, "not measured: the chart is out of place (mirror)\n"},
                 {iacmd::kZoomPosition, 20000, "not measured: the chart is out of place (zoom)\n"}};
    for (const auto& c : moved) {
        // Clears the mirror before the zoom is set; otherwise the second case could be refused for
        // the wrong reason.
        simisp::reset();
        simisp::setValue(kVisible, c.cmd, c.value);
        const Reply reply = measureReply(camera, measureRequest());
        EXPECT_EQ(kConflict, reply.status) << c.cmd;
        EXPECT_EQ(c.reason, reply.body);
    }
    // Only the exact texts "1" and "2" are accepted. "01" and "1 " would pass a lenient number
    // conversion, and an empty value must not fall back to the default channel.
    for (const char* channel : {"0", "3", "", "01", "1 ", "-1", "two"}) {
        const Reply reply = measureReply(camera, measureRequest({{"channel", channel}}));
        EXPECT_EQ(kBadRequest, reply.status) << "\"" << channel << "\"";
        EXPECT_EQ("the measured channel is 1 or 2\n", reply.body);
    }
    // Put back, the chart is measured again.
    simisp::reset();
    EXPECT_EQ(kOk, measureReply(camera, measureRequest()).status);
}

} // namespace

#endif
