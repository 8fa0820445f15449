// tarvix-host snapshot FILE: the program writes the simulated camera's frame as a PNG or JPEG, by
// the name, that follows the settings; bad input and an unwritable file are refused.
#include <gtest/gtest.h>

#include <cstdlib>

#ifdef TARVIX_HOST_JPEG
#include <turbojpeg.h>
#endif

#ifdef TARVIX_HOST_EXE

#include "FramePng.h"
#include "ProcessRunner.h"
#include "TestSupport.h"

namespace {

// Runs the host program on a device tree of its own for each test and judges it by exit status, by
// its two output streams and by the picture files it leaves. A test hands its commands to the
// fixture, which puts the fixed options in front, and then reads the written files back through a
// decoder to compare pixels. The tests exist only in a build that defines the program's path. A
// second macro chooses the JPEG part: with it the JPEG is decoded and compared, without it the
// name must be refused.
constexpr int kBadInput = 2;
constexpr int kFailure = 1;

class SnapshotTest : public testing::Test {
protected:
    // The program on this test's device with these commands.
    ProcessResult run(const std::vector<std::string>& commands)
    {
        // The fixed options come first, so all that follows is commands. One call may carry
        // several, such as set and then snapshot, for a single run of the program.
        std::vector<std::string> args{TARVIX_HOST_EXE, "--root", m_device.path(), "--console", "/dev/null"};
        args.insert(args.end(), commands.begin(), commands.end());
        return runProcess(ProcessCommand(args));
    }
    std::string file(const char* name) const { return m_device.path() + "/" + name; }

    DeviceRoot m_device;
};

// Averages every colour byte into one brightness figure. The frame must hold at least one byte, as
// the sum is divided by the count.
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
    // The change and the snapshot share one run, so the picture has to show a setting made just
    // before it.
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
    // The name ends in .png, so it passes the format check and the failure comes from the missing
    // directory. That gives status 1, where bad input gives 2.
    const ProcessResult unwritable = run({"snapshot", file("no/such/dir/frame.png")});
    EXPECT_EQ(kFailure, unwritable.status);
    EXPECT_NE(unwritable.out.find("snapshot: failed, cannot write"), std::string::npos) << unwritable.out;
}

TEST_F(SnapshotTest, RefusesANameOfNoFormatItWrites)
{
    // The last name has .png in the middle, which must not count: the ending decides.
    for (const char* name : {"x.gif", "frame", "frame.png.txt"}) {
        const ProcessResult refused = run({"snapshot", file(name)});
        EXPECT_EQ(kBadInput, refused.status) << name;
        EXPECT_NE(refused.err.find("names no format it writes: name a .png (PNG) or .jpg/.jpeg (JPEG) file"),
                  std::string::npos)
            << refused.err;
    }
}

#ifdef TARVIX_HOST_JPEG

// The frame a JPEG holds, decoded to 8-bit RGB; nothing for broken bytes.
std::optional<simframe::Frame> decodeJpeg(const std::string& bytes)
{
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    simframe::Frame frame;
    int subsampling = 0;
    int colourspace = 0;
    // The header is read first because it gives the size of the pixel buffer that the decoder then
    // fills.
    bool decoded = tjDecompressHeader3(handle, data, bytes.size(), &frame.width, &frame.height, &subsampling,
                                       &colourspace) == 0;
    if (decoded) {
        // The cast comes before the multiplication, so the product is worked out in size_t and not
        // in int.
        frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * simframe::kColours);
        // The 0 after the width is the row pitch and means rows packed without padding, which
        // matches the buffer's size.
        decoded = tjDecompress2(handle, data, bytes.size(), frame.rgb.data(), frame.width, 0, frame.height, TJPF_RGB,
                                TJFLAG_ACCURATEDCT) == 0;
    }
    tjDestroy(handle);
    return decoded ? std::optional<simframe::Frame>(frame) : std::nullopt;
}

// Both frames must be the same size, since b is indexed by a's length; the caller asserts that
// first. The bytes are widened to int, so 10 against 250 counts as 240.
double meanAbsoluteDifference(const simframe::Frame& a, const simframe::Frame& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

TEST_F(SnapshotTest, WritesAJpegForAJpegNameThatShowsThePngsFrame)
{
    // A lossy encode at the program's quality stays within a few levels of the lossless one on
    // average; a wrong channel order or a different frame is tens of levels away.
    constexpr double kMostMeanDifference = 4.0;
    // The second name checks both the longer ending and upper case.
    for (const char* name : {"frame.jpg", "FRAME.JPEG"}) {
        // Both pictures come from one run with the same setting, so the encoding should be all
        // that differs.
        const ProcessResult written = run({"set", "(34,70)", "snapshot", file("frame.png"), "snapshot", file(name)});
        ASSERT_EQ(0, written.status) << written.out << written.err;
        const std::string jpegBytes = readFileBytes(file(name));
        ASSERT_GE(jpegBytes.size(), 2u);
        // FF D8 is the marker every JPEG begins with, so a PNG written under a JPEG name fails
        // here.
        EXPECT_EQ("\xff\xd8", jpegBytes.substr(0, 2)) << name;
        const std::optional<simframe::Frame> png = simframe::decodePng(readFileBytes(file("frame.png")));
        const std::optional<simframe::Frame> jpeg = decodeJpeg(jpegBytes);
        ASSERT_TRUE(png && jpeg) << name;
        EXPECT_EQ(png->width, jpeg->width);
        EXPECT_EQ(png->height, jpeg->height);
        ASSERT_EQ(png->rgb.size(), jpeg->rgb.size());
        EXPECT_LT(meanAbsoluteDifference(*png, *jpeg), kMostMeanDifference) << name;
    }
}

#else

TEST_F(SnapshotTest, RefusesAJpegNameWithoutTheLibrary)
{
    // The ending is a known one, yet the status is that of bad input and the message gives the
    // build as the reason.
    const ProcessResult refused = run({"snapshot", file("frame.jpg")});
    EXPECT_EQ(kBadInput, refused.status);
    EXPECT_NE(refused.err.find("built without libjpeg-turbo"), std::string::npos) << refused.err;
}

#endif

} // namespace

#endif
