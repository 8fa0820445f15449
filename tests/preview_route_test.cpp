// The preview route of the settings server: the frame of the asked channel as PNG, refusals.
#include <gtest/gtest.h>

#include "FramePng.h"
#include "PreviewRoute.h"
#include "SimFrame.h"
#include "SimIsp.h"

namespace {

// Calls the route's reply function directly with hand-made GET requests, without a running server,
// and compares the decoded picture with a frame rendered straight from the simulated processor.
// Both sides read the same held values, so the fixture resets these around each test.
constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr u32 kBrightness = 34;

HttpRequest previewRequest(const std::map<std::string, std::string>& params)
{
    HttpRequest request;
    request.method = "GET";
    request.path = "/api/preview.png";
    request.params = params;
    return request;
}

class PreviewRouteTest : public testing::Test {
protected:
    // The held values outlive a test, so they are cleared before it and again afterwards for
    // whatever runs next.
    void SetUp() override { simisp::reset(); }
    void TearDown() override { simisp::reset(); }
};

TEST_F(PreviewRouteTest, AnswersTheChannelsFrameAsPng)
{
    simisp::setValue(1, kBrightness, 80);
    const struct {
        std::map<std::string, std::string> params;
        // The request counts channels from 1 and the processor from 0; no parameter at all means
        // the first.
        int processorChannel;
    } cases[] = {{{}, 0}, {{{"channel", "1"}}, 0}, {{{"channel", "2"}}, 1}};
    for (const auto& c : cases) {
        const Reply reply = previewReply(previewRequest(c.params));
        ASSERT_EQ(kOk, reply.status) << reply.body;
        EXPECT_EQ("image/png", reply.contentType);
        const std::optional<simframe::Frame> frame = simframe::decodePng(reply.body);
        ASSERT_TRUE(frame);
        EXPECT_EQ(simframe::renderFrame(c.processorChannel).rgb, frame->rgb) << c.processorChannel;
    }
}

TEST_F(PreviewRouteTest, FollowsAChangedValue)
{
    const Reply before = previewReply(previewRequest({}));
    simisp::setValue(0, kBrightness, 80);
    const Reply after = previewReply(previewRequest({}));
    ASSERT_EQ(kOk, after.status);
    EXPECT_NE(before.body, after.body);
}

TEST_F(PreviewRouteTest, RefusesAnyOtherChannel)
{
    // The text has to match exactly: "01" and "1 " are refused although they read as 1, and an
    // empty value is not the same as an absent parameter.
    for (const char* channel : {"0", "3", "", "01", "1 ", "-1", "two"}) {
        const Reply reply = previewReply(previewRequest({{"channel", channel}}));
        EXPECT_EQ(kBadRequest, reply.status) << "\"" << channel << "\"";
        EXPECT_EQ("the preview's channel is 1 or 2\n", reply.body);
    }
}

} // namespace
