// The preview route of the settings server: the frame of the asked channel as PNG, refusals,
// and the frames kept while nothing changes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "CameraChannels.h"
#include "FramePng.h"
#include "Output.h"
#include "PreviewFrames.h"
#include "PreviewRoute.h"
#include "SimCamera.h"
#include "SimFrame.h"
#include "SimIsp.h"

namespace {

constexpr int kOk = 200;
constexpr int kBadRequest = 400;
// simisp::setValue takes this number as it is, while ia_ioctrl_v2 needs it cast to ia_cmd_e; the
// kept-frame test relies on both reaching the same held value.
constexpr u32 kBrightness = 34;
constexpr int kTwoChannels = 2;
constexpr int kOneChannel = 1;

// Empty params leave the channel key out altogether, which the route answers with channel 1; a key
// with an empty value is refused instead.
HttpRequest previewRequest(const std::map<std::string, std::string>& params)
{
    HttpRequest request;
    request.method = "GET";
    request.path = "/api/preview.png";
    request.params = params;
    return request;
}

// The simulated processor's values outlive a test, so they are reset on both sides of each one.
// The frame store behind previewFrames() is not reset here, so tests compare its encode count only
// with an earlier reading.
class PreviewRouteTest : public testing::Test {
protected:
    void SetUp() override { simisp::reset(); }
    void TearDown() override { simisp::reset(); }

    // A device of two channels unless told otherwise.
    Reply previewReply(const HttpRequest& request, int deviceChannels = kTwoChannels)
    {
        // The leading :: is needed: inside this member the plain name finds the member itself and
        // hides the free function.
        return ::previewReply(camera, deviceChannels, request);
    }

    // Declared before camera because members are built in declaration order and camera's
    // initializer uses it.
    Output out{STDOUT_FILENO, ResultForm::names};
    SimCamera camera{out, false};
};

TEST_F(PreviewRouteTest, AnswersTheChannelsFrameAsPng)
{
    // Only processor channel 1 gets this value, so the last case also checks that the held value
    // of the asked channel reaches its frame.
    simisp::setValue(1, kBrightness, 80);
    const struct {
        std::map<std::string, std::string> params;
        // Requests count channels from 1 and the processor from 0: "2" is read from 1, and both
        // "1" and no channel from 0.
        int processorChannel;
    } cases[] = {{{}, 0}, {{{"channel", "1"}}, 0}, {{{"channel", "2"}}, 1}};
    for (const auto& c : cases) {
        const Reply reply = previewReply(previewRequest(c.params));
        ASSERT_EQ(kOk, reply.status) << reply.body;
        EXPECT_EQ("image/png", reply.contentType);
        const std::optional<simframe::Frame> frame = simframe::decodePng(reply.body);
        ASSERT_TRUE(frame);
        // Compares decoded pixels, so this test does not depend on how the PNG was compressed.
        EXPECT_EQ(simframe::renderFrame(c.processorChannel).rgb, frame->rgb) << c.processorChannel;
    }
}

TEST_F(PreviewRouteTest, FollowsAChangedValue)
{
    const Reply before = previewReply(previewRequest({}));
    simisp::setValue(0, kBrightness, 80);
    const Reply after = previewReply(previewRequest({}));
    // Without this check a refusal's text would also differ from the first body and pass the next
    // line.
    ASSERT_EQ(kOk, after.status);
    EXPECT_NE(before.body, after.body);
}

TEST_F(PreviewRouteTest, KeepsTheEncodedFrameUntilAHeldValueChanges)
{
    PreviewFrames& frames = previewFrames();
    simisp::setValue(0, kBrightness, 60);
    const Reply first = previewReply(previewRequest({}));
    ASSERT_EQ(kOk, first.status);
    // Read after the first reply, so the encode that reply may have needed is already counted.
    const uint64_t encoded = frames.encodes();
    // Reads and sets that leave every value as it was make no new frame.
    for (int request = 0; request < 3; ++request)
        EXPECT_EQ(first.body, previewReply(previewRequest({})).body);
    int32_t held = 0;
    // Fetches the 60 set above, so that the two sets below, one through the driver call and one
    // through the simulator, write back an equal value.
    ASSERT_EQ(0, ia_ioctrl_v2(0, static_cast<ia_cmd_e>(kBrightness), IA_CMD_OPT_GET, &held));
    ASSERT_EQ(0, ia_ioctrl_v2(0, static_cast<ia_cmd_e>(kBrightness), IA_CMD_OPT_SET, &held));
    simisp::setValue(0, kBrightness, held);
    EXPECT_EQ(first.body, previewReply(previewRequest({})).body);
    EXPECT_EQ(encoded, frames.encodes());
    // The snapshot command's frame is the same one, not encoded again.
    const std::shared_ptr<const EncodedFrame> snapshot = frames.frame(camera, 0);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(first.body, snapshot->bytes);
    EXPECT_EQ(encoded, frames.encodes());

    // A change on the other channel leaves this channel's frame alone; one on this channel makes
    // it again, once.
    previewReply(previewRequest({{"channel", "2"}}));
    // Channel 2 has been asked once by now, so its encode is in this baseline. It is not asked
    // again, so the single encode expected at the end belongs to channel 1.
    const uint64_t bothEncoded = frames.encodes();
    simisp::setValue(1, kBrightness, 80);
    EXPECT_EQ(first.body, previewReply(previewRequest({})).body);
    EXPECT_EQ(bothEncoded, frames.encodes());
    simisp::setValue(0, kBrightness, 80);
    const Reply changed = previewReply(previewRequest({}));
    EXPECT_NE(first.body, changed.body);
    // A fresh render and encode must give the same bytes, which shows the kept frame was replaced
    // by one with the new value.
    EXPECT_EQ(changed.body, simframe::encodePng(simframe::renderFrame(0)));
    EXPECT_EQ(changed.body, previewReply(previewRequest({})).body);
    EXPECT_EQ(bothEncoded + 1, frames.encodes());
}

TEST_F(PreviewRouteTest, AResetOfTheProcessorIsAChange)
{
    simisp::setValue(0, kBrightness, 80);
    const Reply before = previewReply(previewRequest({}));
    // No single value is set here, so the store has to notice the reset itself or it would serve
    // the frame made at 80.
    simisp::reset();
    EXPECT_NE(before.body, previewReply(previewRequest({})).body);
}

TEST_F(PreviewRouteTest, RefusesAnyOtherChannel)
{
    // The channel is matched as exact text: "01" and "1 " would pass a lenient number parser, yet
    // both are refused.
    for (const char* channel : {"0", "3", "", "01", "1 ", "-1", "two"}) {
        const Reply reply = previewReply(previewRequest({{"channel", channel}}));
        EXPECT_EQ(kBadRequest, reply.status) << "\"" << channel << "\"";
        EXPECT_EQ("the preview's channel is 1 or 2\n", reply.body);
    }
}

TEST_F(PreviewRouteTest, OffersOnlyTheChannelsTheDeviceHas)
{
    const Reply second = previewReply(previewRequest({{"channel", "2"}}), kOneChannel);
    EXPECT_EQ(kBadRequest, second.status);
    EXPECT_EQ("the preview's channel is 1\n", second.body);
    EXPECT_EQ(kOk, previewReply(previewRequest({{"channel", "1"}}), kOneChannel).status);
    EXPECT_EQ(kOk, previewReply(previewRequest({}), kOneChannel).status);

    const struct {
        int count;
        const char* json;
    } lists[] = {
        {kOneChannel, R"({"channels":[{"channel":"1","picture":"visible"}]})"},
        {kTwoChannels, R"({"channels":[{"channel":"1","picture":"visible"},{"channel":"2","picture":"thermal"}]})"},
    };
    // Compared as text, so key order and spacing count as well as the values.
    for (const auto& list : lists)
        EXPECT_EQ(list.json, jsonText(cameraChannelsJson(list.count))) << list.count;
    EXPECT_EQ(nullptr, findCameraChannel(kOneChannel, "2"));
    ASSERT_NE(nullptr, findCameraChannel(kTwoChannels, "2"));
    EXPECT_EQ(1, findCameraChannel(kTwoChannels, "2")->processorChannel);
}

} // namespace
