// tarvix-host snapshot FILE: the program writes the simulated camera's frame as a PNG that
// follows the settings; bad input and an unwritable file are refused.
#include <gtest/gtest.h>

#ifdef TARVIX_HOST_EXE

#include "FramePng.h"
#include "ProcessRunner.h"
#include "TestSupport.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kFailure = 1;

class SnapshotTest : public testing::Test {
protected:
    // The program on this test's device with these commands.
    ProcessResult run(const std::vector<std::string>& commands)
    {
        std::vector<std::string> args{TARVIX_HOST_EXE, "--root", m_device.path(), "--console", "/dev/null"};
        args.insert(args.end(), commands.begin(), commands.end());
        return runProcess(ProcessCommand(args));
    }
    std::string file(const char* name) const { return m_device.path() + "/" + name; }

    DeviceRoot m_device;
};

double meanOf(const simframe::Frame& frame)
{
    double sum = 0;
    for (uint8_t value : frame.rgb)
        sum += value;
    return sum / static_cast<double>(frame.rgb.size());
}

TEST_F(SnapshotTest, WritesTheFrameTheSettingsMake)
{
    const ProcessResult plain = run({"snapshot", file("plain.png")});
    ASSERT_EQ(0, plain.status) << plain.out;
    EXPECT_NE(plain.out.find("snapshot: 640x360, "), std::string::npos) << plain.out;
    const ProcessResult brighter = run({"set", "(34,80)", "snapshot", file("brighter.png")});
    ASSERT_EQ(0, brighter.status) << brighter.out;
    const std::optional<simframe::Frame> before = simframe::decodePng(readFileBytes(file("plain.png")));
    const std::optional<simframe::Frame> after = simframe::decodePng(readFileBytes(file("brighter.png")));
    ASSERT_TRUE(before && after);
    EXPECT_EQ(640, before->width);
    EXPECT_EQ(360, before->height);
    EXPECT_GT(meanOf(*after), meanOf(*before));
}

TEST_F(SnapshotTest, RefusesBadInputAndReportsAnUnwritableFile)
{
    EXPECT_EQ(kBadInput, run({"snapshot"}).status);
    EXPECT_EQ(kBadInput, run({"snapshot", "a.png", "b.png"}).status);
    const ProcessResult unwritable = run({"snapshot", file("no/such/dir/frame.png")});
    EXPECT_EQ(kFailure, unwritable.status);
    EXPECT_NE(unwritable.out.find("snapshot: failed, cannot write"), std::string::npos) << unwritable.out;
}

} // namespace

#endif
