// Going back: restoring stored keys, the current scheme to its file, and the factory reset.
#include <gtest/gtest.h>

#include "RunningController.h"

namespace {

constexpr int kChannel = 0;
constexpr u32 kSchemes = 4;
constexpr int kNotInScheme = 5000;
constexpr int kRefused = -1;

class Restore : public ::testing::Test {
protected:
    void SetUp() override { m_objRun.start(); }

    ISensorController& c() { return m_objRun.controller(); }

    RunningController m_objRun;
};

TEST_F(Restore, AeModeSendsTheStoredExposureAndFocusModesAfterAnIrisMove)
{
    ASSERT_TRUE(c().irisUp());
    ASSERT_EQ(simisp::value(kChannel, KEY_EXPOSE_MODE), 3);
    simisp::clearCalls();

    EXPECT_TRUE(c().restoreAeMode());

    const std::vector<simisp::Call> sets = setCalls();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].cmd, static_cast<u32>(KEY_EXPOSE_MODE));
    EXPECT_EQ(sets[0].value, m_objRun.value(0, KEY_EXPOSE_MODE));
    EXPECT_EQ(sets[1].cmd, static_cast<u32>(KEY_AUTO_FOCUS_MODE));
    EXPECT_EQ(sets[1].value, m_objRun.value(0, KEY_AUTO_FOCUS_MODE));
    EXPECT_EQ(simisp::value(kChannel, KEY_EXPOSE_MODE), 0);
}

TEST_F(Restore, AeModeStopsAtAnExposureModeTheSchemeLacks)
{
    m_objRun.locked([&] {
        KeyVal* scheme = SensorControllerProbe::userKeyVal(c())[0];
        for (u32 i = 0; i < SensorControllerProbe::keyValSum(c()); ++i) {
            if (scheme[i].key == KEY_EXPOSE_MODE)
                scheme[i].key = kNotInScheme + 1;
        }
    });
    simisp::clearCalls();
    StdoutCapture out;
    EXPECT_FALSE(c().restoreAeMode());
    const std::string text = out.text();
    EXPECT_TRUE(setCalls().empty());
    EXPECT_NE(text.find("restore key(16) failed! make sure it is sensor ui key"), std::string::npos) << text;
    EXPECT_EQ(text.find("restore key(1536)"), std::string::npos) << text;
}

TEST_F(Restore, KeyTheSchemeLacksIsReportedAndRefused)
{
    StdoutCapture out;
    EXPECT_EQ(c().restore(kNotInScheme), -1);
    const std::string text = out.text();
    EXPECT_NE(text.find("-1 != nPos"), std::string::npos) << text;
    EXPECT_NE(text.find("restore key(5000) failed! make sure it is sensor ui key \n"), std::string::npos) << text;
}

TEST_F(Restore, KeyBeforeAnySwitchIsRefused)
{
    m_objRun.locked([&] { SensorControllerProbe::curScheme(c()) = -1; });
    simisp::clearCalls();
    EXPECT_EQ(c().restore(KEY_BRIGHTNESS), -1);
    EXPECT_TRUE(setCalls().empty());
}

TEST_F(Restore, PlainKeyKeepsTheStoredValue)
{
    ASSERT_EQ(c().flush(), SNS_SUCCESS);
    const std::string before = m_objRun.schemeFileBytes(0);
    simisp::setValue(kChannel, KEY_BRIGHTNESS, 90);

    EXPECT_EQ(c().restore(KEY_BRIGHTNESS), SNS_SUCCESS);

    EXPECT_EQ(simisp::value(kChannel, KEY_BRIGHTNESS), 50);
    ASSERT_EQ(c().flush(), SNS_SUCCESS);
    EXPECT_EQ(m_objRun.schemeFileBytes(0), before);
}

TEST_F(Restore, LastParametersSendOnlyWhatDiffersFromTheFile)
{
    ASSERT_TRUE(c().setParamScheme(1));
    ASSERT_EQ(c().setParameter(KEY_BRIGHTNESS, 77, true), SNS_SUCCESS);
    const std::string file = m_objRun.schemeFileBytes(1);
    simisp::clearCalls();

    EXPECT_TRUE(c().resetToLastParameters());

    const std::vector<simisp::Call> sets = setCalls();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].cmd, static_cast<u32>(KEY_BRIGHTNESS));
    EXPECT_EQ(sets[0].value, 50);
    EXPECT_EQ(keyValBytes(m_objRun.scheme(1)), file);
    EXPECT_EQ(m_objRun.schemeFileBytes(1), file);
    EXPECT_EQ(SensorControllerProbe::flags(c()) & ISensorController::resetting_flag, 0u);
}

TEST_F(Restore, LastParametersRefusedByTheProcessorReportFailure)
{
    ASSERT_TRUE(c().setParamScheme(1));
    ASSERT_EQ(c().setParameter(KEY_BRIGHTNESS, 77, true), SNS_SUCCESS);
    simisp::failCommand(kChannel, KEY_BRIGHTNESS, IA_CMD_OPT_SET, kRefused);

    EXPECT_FALSE(c().resetToLastParameters());

    EXPECT_EQ(simisp::value(kChannel, KEY_BRIGHTNESS), 77) << "the refused value changed nothing";
    EXPECT_EQ(m_objRun.value(1, KEY_BRIGHTNESS), 77) << "a refused record is not stored";
    EXPECT_EQ(SensorControllerProbe::flags(c()) & ISensorController::resetting_flag, 0u);
}

TEST_F(Restore, LastParametersOfTheFactorySetReadNoFile)
{
    ASSERT_TRUE(c().setParamScheme(static_cast<int>(kSchemes)));
    for (u32 s = 0; s < kSchemes; ++s)
        m_objRun.root().remove(m_objRun.schemeFilePath(static_cast<int>(s)));
    simisp::clearCalls();
    StdoutCapture out;
    EXPECT_TRUE(c().resetToLastParameters());
    EXPECT_EQ(out.text().find("sensor assert"), std::string::npos);
    EXPECT_TRUE(setCalls().empty());
}

TEST_F(Restore, LastParametersWithoutFileKeepTheUnsavedValues)
{
    ASSERT_TRUE(c().setParamScheme(1));
    ASSERT_EQ(c().setParameter(KEY_BRIGHTNESS, 77, true), SNS_SUCCESS);
    m_objRun.root().remove(m_objRun.schemeFilePath(1));
    simisp::clearCalls();
    StdoutCapture out;

    EXPECT_FALSE(c().resetToLastParameters());

    const std::string text = out.text();
    EXPECT_NE(text.find("SNS_SUCCESS == keyValFromFile(szTmp, m_pstKeyValTmp, m_nKeyValSum)"), std::string::npos)
        << text;
    EXPECT_TRUE(setCalls().empty());
    EXPECT_EQ(m_objRun.value(1, KEY_BRIGHTNESS), 77);
    EXPECT_EQ(SensorControllerProbe::flags(c()) & ISensorController::resetting_flag, 0u);
}

TEST_F(Restore, FactoryResetRebuildsEveryChannelsSchemes)
{
    m_objRun.root().write("/mnt/mtd/code/config_file/sensor-thermal0.cfg", "thermal");
    m_objRun.root().write("/mnt/mtd/code/config_file/sensor-thermal1.cfg", "thermal");
    for (u32 s = 0; s < kSchemes; ++s) {
        ASSERT_TRUE(c().setParamScheme(static_cast<int>(s)));
        ASSERT_EQ(c().setParameter(KEY_BRIGHTNESS, 60 + static_cast<int>(s), true), SNS_SUCCESS);
        ASSERT_EQ(c().flush(), SNS_SUCCESS);
    }
    ASSERT_TRUE(c().setParamMode(0));

    EXPECT_TRUE(c().resetParameters());

    EXPECT_FALSE(m_objRun.root().exists("/mnt/mtd/code/config_file/sensor-thermal0.cfg"));
    EXPECT_FALSE(m_objRun.root().exists("/mnt/mtd/code/config_file/sensor-thermal1.cfg"));
    const std::vector<KeyVal> factoryRecords = m_objRun.scheme(static_cast<int>(kSchemes));
    for (u32 s = 0; s < kSchemes; ++s) {
        EXPECT_EQ(m_objRun.schemeFileBytes(static_cast<int>(s)), keyValBytes(factoryRecords)) << "scheme " << s;
        EXPECT_EQ(m_objRun.value(static_cast<int>(s), KEY_BRIGHTNESS), 50) << "scheme " << s;
    }
    EXPECT_EQ(m_objRun.value(static_cast<int>(kSchemes), KEY_SCHEME_MODE), 0);
    int scheme = -1;
    int mode = -1;
    EXPECT_TRUE(c().getParamScheme(scheme));
    EXPECT_TRUE(c().getParamMode(mode));
    EXPECT_EQ(scheme, 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(simisp::value(kChannel, KEY_BRIGHTNESS), 50);
    EXPECT_EQ(SensorControllerProbe::flags(c()) & ISensorController::defaulting_flag, 0u);
    EXPECT_TRUE(SensorControllerProbe::thread(c())->isRunning());
}

TEST(RestoreThermal, FactoryResetOnTheThermalChannelRemovesTheOtherChannelsFiles)
{
    RunningController run;
    run.root().write("/mnt/mtd/code/config_file/sensor0.cfg", "visible");
    RunningController::Options options;
    options.cameraId = 2;
    run.start(options);
    EXPECT_TRUE(run.controller().resetParameters());
    EXPECT_FALSE(run.root().exists("/mnt/mtd/code/config_file/sensor0.cfg"));
    EXPECT_TRUE(run.root().exists("/mnt/mtd/code/config_file/sensor-thermal0.cfg"));
}

TEST(RestoreDebugPath, FactoryResetAtHighDebugLevelReadsTheDeviceModuleConfiguration)
{
    struct Row {
        const char* debugSign;
        const char* hardwareCode;
        u32 schemes; // after the reset; started with two
    };
    // C1 is in the device's module file (four schemes); Z9 is not, so the configuration stays;
    // at level 5 the host's configuration serves as below it.
    const Row rows[] = {{"6\n", "C1", 4}, {"6\n", "Z9", 2}, {"5\n", "C1", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "level " << row.debugSign[0] << ", hardware code " << row.hardwareCode);
        RunningController run;
        run.root().setMachineInfo(1, "Hi3516CV500", row.hardwareCode);
        RunningController::Options options;
        options.detail = "(isInfrared=1)(max_scheme=2)";
        run.start(options);
        ASSERT_EQ(run.schemeSum(), 2u);
        run.root().setDebugSign(row.debugSign);
        EXPECT_TRUE(run.controller().resetParameters());
        run.root().removeDebugSign();
        EXPECT_EQ(run.schemeSum(), row.schemes);
    }
}

} // namespace
