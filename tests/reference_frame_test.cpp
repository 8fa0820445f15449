// The compare view's reference frame: the held values with a reference's settings in their
// commands' places, rendered as the live frame is, nothing of it applied to the processor.
#include <gtest/gtest.h>
#include <unistd.h>

#include "FramePng.h"
#include "Output.h"
#include "ReferenceFrame.h"
#include "SimCamera.h"
#include "SimFrame.h"
#include "SimIsp.h"

namespace {

constexpr u32 kBrightness = 34;
constexpr u32 kSaturation = 2337;
// Handed to the processor through a handler of its own, so a reference does not render it.
constexpr u32 kMirror = 2384;
constexpr int kVisible = 0;
constexpr int kThermal = 1;

class ReferenceFrameTest : public testing::Test {
protected:
    void SetUp() override { simisp::reset(); }
    void TearDown() override { simisp::reset(); }

    simframe::Frame referenceOf(int processorChannel, const std::vector<KeyVal>& values)
    {
        const std::optional<simframe::Frame> frame = simframe::decodePng(referencePng(camera, processorChannel, values));
        EXPECT_TRUE(frame);
        return frame.value_or(simframe::Frame{});
    }

    Output out{STDOUT_FILENO, ResultForm::names};
    SimCamera camera{out, false};
};

TEST_F(ReferenceFrameTest, RendersTheReferencesValuesOverTheHeldOnesWithoutApplyingThem)
{
    simisp::setValue(kVisible, kBrightness, 90);
    simisp::setValue(kVisible, kSaturation, 20);
    const uint64_t version = simisp::heldVersion(kVisible);
    const simframe::Frame reference = referenceOf(kVisible, {{kBrightness, 50}});
    EXPECT_EQ(version, simisp::heldVersion(kVisible));
    EXPECT_EQ(90, simisp::value(kVisible, kBrightness));
    EXPECT_EQ(simframe::renderFrame(kVisible, {{kBrightness, 50}, {kSaturation, 20}}).rgb, reference.rgb);
    EXPECT_NE(simframe::renderFrame(kVisible).rgb, reference.rgb);
}

TEST_F(ReferenceFrameTest, RendersOnlyWhatTheControllerHandsOnUnchanged)
{
    simisp::setValue(kVisible, kBrightness, 40);
    // The mirror's command would change the picture, were it put in place.
    ASSERT_NE(simframe::renderFrame(kVisible, {{kBrightness, 40}, {kMirror, 1}}).rgb, simframe::renderFrame(kVisible).rgb);
    const struct {
        const char* what;
        std::vector<KeyVal> values;
    } cases[] = {{"nothing", {}}, {"the held value itself", {{kBrightness, 40}}}, {"a translated setting", {{kMirror, 1}}},
                 {"a key of no table row", {{999999, 7}}}};
    for (const auto& c : cases)
        EXPECT_EQ(simframe::renderFrame(kVisible).rgb, referenceOf(kVisible, c.values).rgb) << c.what;
}

TEST_F(ReferenceFrameTest, RendersTheAskedChannelAndNoneBeyond)
{
    EXPECT_EQ(simframe::renderFrame(kThermal, {{kBrightness, 70}}).rgb, referenceOf(kThermal, {{kBrightness, 70}}).rgb);
    EXPECT_EQ("", referencePng(camera, -1, {}));
    EXPECT_EQ("", referencePng(camera, SimCamera::kProcessorChannels, {}));
}

} // namespace
