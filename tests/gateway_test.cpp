// Tests of the image-adjust gateway: the zoom/focus lock, the busy mask of user actions and
// the video-stream notification.
#include <gtest/gtest.h>

#include "ManualController.h"
#include "SensorControllerProbe.h"
#include "SimIsp.h"

using Probe = SensorControllerProbe;

namespace {

// Differs from kStored, so a variable that nobody wrote can be told from one the layer filled:
// after a call, 777 means untouched and 5 means read.
constexpr int32_t kUntouched = 777;
constexpr int32_t kStored = 5;

class Gateway : public ::testing::Test {
protected:
    // Must stay ahead of c: members are initialised in declaration order, and c is a reference
    // obtained from this object.
    ManualController m_manual{std::vector<KeyVal>{}};
    ISensorController& c = m_manual.controller();
};

} // namespace

TEST_F(Gateway, ZoomFocusLockHoldsBackLensCommandsOnly)
{
    struct Case {
        u32 cmd;
        int opt;
        bool held;
    };
    // The rows sit on the edges of what the lock holds: 1535 passes and 1536 is held, 1616 is held
    // and 1617 passes. Some held rows are reads, so the lock is not limited to writes.
    const Case cases[] = {
        {1535, IA_CMD_OPT_GET, false}, {1536, IA_CMD_OPT_SET, true},  {1552, IA_CMD_OPT_GET, true},
        {1568, IA_CMD_OPT_GET, true},  {1616, IA_CMD_OPT_SET, true},  {1616, IA_CMD_OPT_GET, true},
        {1617, IA_CMD_OPT_GET, false}, {1632, IA_CMD_OPT_GET, false}, {1648, IA_CMD_OPT_GET, false},
    };
    Probe::zoomFocus(c).setLockZoomFocusEnable(true);
    for (const Case& row : cases) {
        SCOPED_TRACE("cmd " + std::to_string(row.cmd) + " opt " + std::to_string(row.opt));
        simisp::clearCalls();
        simisp::setValue(0, row.cmd, kStored);
        int32_t v = kUntouched;
        EXPECT_EQ(c.doIaCmd(row.cmd, row.opt, &v), SNS_SUCCESS);
        EXPECT_EQ(simisp::callsOf(row.cmd).size(), row.held ? 0u : 1u);
        // The || binds tighter than the ?:, so v is expected to change only for a forwarded read.
        // A forwarded write would leave 777 just as a held command does, which is why the call
        // count is checked as well.
        const int32_t expected = row.held || row.opt == IA_CMD_OPT_SET ? kUntouched : kStored;
        EXPECT_EQ(v, expected);
    }
}

TEST_F(Gateway, LensCommandsPassWhileTheLockIsOff)
{
    int32_t v = 1;
    EXPECT_EQ(c.doIaCmd(1616, IA_CMD_OPT_SET, &v), SNS_SUCCESS);
    simisp::setValue(0, 1552, kStored);
    EXPECT_EQ(c.doIaCmd(1552, IA_CMD_OPT_GET, &v), SNS_SUCCESS);
    EXPECT_EQ(v, kStored);
    EXPECT_EQ(simisp::calls().size(), 2u);
}

TEST_F(Gateway, LayerResultAndChannelPassThrough)
{
    // The failure is set for any channel, so both calls below answer -4 and the channel has to be
    // read from the call log.
    simisp::failCommand(simisp::kAnyChannel, 34, IA_CMD_OPT_SET, -4);
    int32_t v = 1;
    EXPECT_EQ(c.doIaCmd(34, IA_CMD_OPT_SET, &v), -4);
    Probe::cameraId(c) = 2;
    EXPECT_EQ(c.doIaCmd(34, IA_CMD_OPT_SET, &v), -4);
    const std::vector<simisp::Call> calls = simisp::callsOf(34);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].channel, 0);
    // Camera numbers start at 1 and layer channels at 0, so camera 2 arrives as channel 1 and the
    // first call, made as camera 1, as channel 0.
    EXPECT_EQ(calls[1].channel, 1);
}

TEST_F(Gateway, TraceShowsTheValueBeforeAndAfterTheCall)
{
    m_manual.root().setDebugSign("6\n0\n");
    simisp::setValue(0, 34, 42);
    int32_t v = 9;
    StdoutCapture capture;
    c.doIaCmd(34, IA_CMD_OPT_GET, &v);
    c.doIaCmd(35, IA_CMD_OPT_GET, nullptr); // no data: the trace shows 0 and reads nothing
    const std::string text = capture.text();
    EXPECT_NE(text.find("cmd:34 dir:1 val:9 ======m_nCameraID=(1)===============begin\n"), std::string::npos);
    // The same variable is printed twice: 9 is what the caller passed in, 42 is what the layer
    // wrote into it.
    EXPECT_NE(text.find("cmd:34 dir:1 val:42 =====================end\n"), std::string::npos);
    EXPECT_NE(text.find("cmd:35 dir:1 val:0 ======m_nCameraID=(1)===============begin\n"), std::string::npos);
}

TEST_F(Gateway, UserActionsDropWhileAParameterSetIsApplied)
{
    // A failing layer tells a forwarded action from a dropped one, which answers 0.
    constexpr int kLayerRefuses = -5;
    simisp::failCommand(simisp::kAnyChannel, 1539, simisp::kAnyOption, kLayerRefuses);
    const bool dropped[] = {true, false, false, true, true, true}; // bits 0 to 5
    for (u32 bit = 0; bit < std::size(dropped); ++bit) {
        SCOPED_TRACE("flag bit " + std::to_string(bit));
        simisp::clearCalls();
        // One bit at a time shows which flags matter: bits 1 and 2 let the action through, the
        // other four drop it. The bit is cleared at the end of the round so that the next one is
        // tested alone.
        Probe::setFlags(c, 1u << bit);
        int32_t v = 1;
        EXPECT_EQ(c.doIaCmd_User(1539, IA_CMD_OPT_SET, &v), dropped[bit] ? SNS_SUCCESS : kLayerRefuses);
        EXPECT_EQ(simisp::calls().size(), dropped[bit] ? 0u : 1u);
        Probe::clearFlags(c, 1u << bit);
    }
}

TEST_F(Gateway, NotifyToVideoUsesTheSharedChannelOnDoubleSensorMachines)
{
    Probe::cameraId(c) = 2;
    EXPECT_EQ(c.notifyToVideo(2416, 1), SNS_SUCCESS);
    Probe::machineInfo(c).setDeviceType(13);
    m_manual.video().failKey(2416, -3);
    EXPECT_EQ(c.notifyToVideo(2416, 0), -3) << "the module's answer is the result";
    // Both notifications come from camera 2. The first carries its own number; after the device
    // type becomes 13 the second carries 1.
    const std::vector<Notification> expected = {{2, 2416, 1}, {1, 2416, 0}};
    EXPECT_EQ(m_manual.video().notifications(), expected);

    // With no module attached the notification counts as a success, and the recorder still holds
    // its two earlier entries.
    c.setVideoStreamModule(nullptr);
    EXPECT_EQ(c.notifyToVideo(2416, 1), SNS_SUCCESS);
    EXPECT_EQ(m_manual.video().notifications().size(), 2u);
}
