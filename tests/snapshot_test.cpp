// tarvix-host snapshot FILE: the program writes the simulated camera's frame as a PNG that
// follows the settings; bad input and an unwritable file are refused.
#include <gtest/gtest.h>

#ifdef TARVIX_HOST_EXE

#include <sys/wait.h>

#include "FramePng.h"
#include "TestSupport.h"

namespace {

// Runs the host program as a shell child and judges it by its exit code, its captured standard
// output and the PNG it leaves behind. Every run in a test uses the same DeviceRoot, which also
// holds the images, so the results of two runs can be compared.
constexpr int kBadInput = 2;
constexpr int kFailure = 1;

struct Finished {
    int status;
    std::string out;
};

class SnapshotTest : public testing::Test {
protected:
    // The program on this test's device, its standard error dropped; paths hold no quotes.
    Finished run(const std::string& commands)
    {
        const std::string line = std::string("'") + TARVIX_HOST_EXE + "' --root '" + m_device.path() +
                                 "' --console /dev/null " + commands + " 2>/dev/null";
        FILE* pipe = popen(line.c_str(), "r");
        // A status of -1 matches neither exit code, so a failed popen cannot pass for a result.
        Finished finished{-1, ""};
        if (!pipe)
            return finished;
        char chunk[4096];
        // Output is drained to its end before pclose, so the child cannot block on a full pipe
        // while being waited for.
        for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
            finished.out.append(chunk, n);
        const int status = pclose(pipe);
        // A child ended by a signal has no exit code and is reported as -1.
        finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return finished;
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
    const Finished plain = run("snapshot '" + file("plain.png") + "'");
    ASSERT_EQ(0, plain.status) << plain.out;
    EXPECT_NE(plain.out.find("snapshot: 640x360, "), std::string::npos) << plain.out;
    // The setting and the snapshot share one command line, with the set placed first.
    const Finished brighter = run("set '(34,80)' snapshot '" + file("brighter.png") + "'");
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
    EXPECT_EQ(kBadInput, run("snapshot").status);
    EXPECT_EQ(kBadInput, run("snapshot a.png b.png").status);
    // The arguments are well formed but the directories are missing, so the result is 1, not 2.
    const Finished unwritable = run("snapshot '" + file("no/such/dir/frame.png") + "'");
    EXPECT_EQ(kFailure, unwritable.status);
    EXPECT_NE(unwritable.out.find("snapshot: failed, cannot write"), std::string::npos) << unwritable.out;
}

} // namespace

#endif
