// Scheme switching, the host's scheme and mode choice, and saving the current scheme.
#include <atomic>
#include <climits>
#include <thread>

#include <gtest/gtest.h>

#include "GavrelTime.h"
#include "RunningController.h"

namespace {

constexpr int kFactoryScheme = 4; // nSchemeSum of the reference module

// Every record reached the processor as a set of its own command with its value.
void expectAllSent(const std::vector<KeyVal>& records, const std::vector<simisp::Call>& sets)
{
    ASSERT_FALSE(records.empty());
    for (const KeyVal& kv : records) {
        bool sent = false;
        for (const simisp::Call& call : sets)
            sent = sent || (call.cmd == kv.key && call.value == kv.value);
        EXPECT_TRUE(sent) << "record (" << kv.key << "," << kv.value << ") was not applied";
    }
}

class Schemes : public ::testing::Test {
protected:
    void SetUp() override { m_objRun.start(); }

    ISensorController& c() { return m_objRun.controller(); }

    RunningController m_objRun;
};

TEST_F(Schemes, SwitchSendsOnlyTheRecordsThatDiffer)
{
    m_objRun.setValue(1, KEY_BRIGHTNESS, 77);
    simisp::clearCalls();

    ASSERT_TRUE(c().setParamScheme(1));

    const std::vector<simisp::Call> sets = setCalls();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].cmd, static_cast<u32>(KEY_BRIGHTNESS));
    EXPECT_EQ(sets[0].value, 77);
    EXPECT_EQ(m_objRun.curScheme(), 1);
}

TEST_F(Schemes, FirstSwitchAppliesEveryRecordOfTheScheme)
{
    // init's switch to scheme 0 came from no scheme at all (the fixture reset the call log first).
    expectAllSent(m_objRun.plainRecords(0), setCalls());
}

TEST_F(Schemes, ForcedSwitchAppliesEveryRecordEvenWhenEqual)
{
    simisp::clearCalls();
    ASSERT_TRUE(c().setParamScheme(1)); // schemes 0 and 1 hold the same values
    EXPECT_TRUE(setCalls().empty());

    m_objRun.locked([&] { EXPECT_EQ(c().switch_to(2, true), SNS_SUCCESS); });
    expectAllSent(m_objRun.plainRecords(2), setCalls());
    EXPECT_EQ(m_objRun.curScheme(), 2);
}

TEST_F(Schemes, SetParamSchemeAcceptsOnlyUserSchemesAndTheFactorySet)
{
    struct Row {
        int scheme;
        bool accepted;
    };
    const Row rows[] = {{-1, false}, {INT_MIN, false}, {kFactoryScheme + 1, false}, {3, true}, {kFactoryScheme, true}};
    for (const Row& row : rows) {
        const int before = m_objRun.curScheme();
        EXPECT_EQ(c().setParamScheme(row.scheme), row.accepted) << "scheme " << row.scheme;
        EXPECT_EQ(m_objRun.curScheme(), row.accepted ? row.scheme : before) << "scheme " << row.scheme;
    }
}

TEST_F(Schemes, RefusedSchemeIsReportedWithTheIndexGiven)
{
    StdoutCapture out;
    EXPECT_FALSE(c().setParamScheme(kFactoryScheme + 1));
    const std::string text = out.text();
    EXPECT_NE(text.find("p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum"), std::string::npos) << text;
    EXPECT_NE(text.find("p_nScheme(5)"), std::string::npos) << text;
}

TEST_F(Schemes, SwitchToAnIndexWithoutArrayAppliesNothing)
{
    simisp::clearCalls();
    m_objRun.locked([&] {
        EXPECT_EQ(c().switch_to(kFactoryScheme + 1, true), SNS_SUCCESS);
        EXPECT_EQ(c().switch_to(-1, false), SNS_SUCCESS);
    });
    EXPECT_TRUE(setCalls().empty());
    EXPECT_EQ(m_objRun.curScheme(), 0);
}

TEST_F(Schemes, FlushWritesTheCurrentSchemeByteForByte)
{
    ASSERT_TRUE(c().setParamScheme(2));
    ASSERT_EQ(c().setParameter(KEY_BRIGHTNESS, 66, true), SNS_SUCCESS);
    ASSERT_EQ(c().setParameters("(8001,8)(8002,30)(8003,17)(8004,45)", true), SNS_SUCCESS);
    const std::string schemeOneBefore = m_objRun.schemeFileBytes(1);

    EXPECT_EQ(c().flush(), SNS_SUCCESS);

    EXPECT_EQ(m_objRun.schemeFileBytes(2), keyValBytes(m_objRun.scheme(2)));
    EXPECT_EQ(m_objRun.value(2, KEY_BRIGHTNESS), 66);
    EXPECT_EQ(m_objRun.schemeFileBytes(1), schemeOneBefore);
}

TEST_F(Schemes, FlushOfTheFactorySetWritesNothing)
{
    ASSERT_TRUE(c().setParamScheme(kFactoryScheme));
    EXPECT_EQ(c().flush(), SNS_SUCCESS);
    EXPECT_FALSE(m_objRun.root().exists("/mnt/mtd/code/config_file/sensor4.cfg"));
}

TEST_F(Schemes, FlushRefusesAnInvalidTimeWindow)
{
    struct Row {
        int startHour, startMin, endHour, endMin;
        int expected;
    };
    const Row rows[] = {
        {8, 0, 17, 30, SNS_SUCCESS}, {0, 0, 24, 0, SNS_SUCCESS}, {12, 99, 13, 0, SNS_SUCCESS}, // minutes unchecked
        {25, 0, 26, 0, 505},         {-1, 0, 24, 0, 505},        // negative hours are huge unsigned
        {8, 0, 24, 1, 506},          {12, 0, 12, 0, 507},         {18, 0, 8, 0, 507},
        {24, 0, 24, 0, 507}, // a start at 24:00 is not after midnight, only never before the end
    };
    ASSERT_TRUE(c().setParamScheme(1));
    for (const Row& row : rows) {
        m_objRun.root().remove(m_objRun.schemeFilePath(1));
        m_objRun.setWindow(1, row.startHour, row.startMin, row.endHour, row.endMin);
        EXPECT_EQ(c().flush(), row.expected)
            << row.startHour << ":" << row.startMin << " - " << row.endHour << ":" << row.endMin;
        EXPECT_EQ(m_objRun.root().exists(m_objRun.schemeFilePath(1)), row.expected == SNS_SUCCESS)
            << row.startHour << ":" << row.startMin << " - " << row.endHour << ":" << row.endMin;
    }
}

TEST_F(Schemes, ParamModeOutOfRangeIsReportedAndStored)
{
    StdoutCapture out;
    EXPECT_TRUE(c().setParamMode(2));
    const std::string text = out.text();
    int mode = -1;
    EXPECT_TRUE(c().getParamMode(mode));
    EXPECT_EQ(mode, 2);
    EXPECT_NE(text.find("0 == p_nMode || 1 == p_nMode"), std::string::npos) << text;
    EXPECT_NE(text.find("p_nMode(2)"), std::string::npos) << text;

    EXPECT_TRUE(c().setParamMode(0));
    EXPECT_TRUE(c().getParamMode(mode));
    EXPECT_EQ(mode, 0);
}

TEST_F(Schemes, SetParamSchemeWaitsUntilTheControllerIsNoLongerBusy)
{
    m_objRun.stopWorker(); // only the waiting operation counts waits from here on
    SensorControllerProbe::setFlags(c(), ISensorController::resetting_flag);
    const uint64_t waitsBefore = GavrelTime::waitCount();
    std::atomic<bool> done{false};
    std::thread host([&] {
        c().setParamScheme(2);
        done = true;
    });

    ASSERT_TRUE(eventually([&] { return GavrelTime::waitCount() >= waitsBefore + 3; }));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(SensorControllerProbe::curScheme(c()), 0);
    SensorControllerProbe::clearFlags(c(), ISensorController::resetting_flag);
    host.join();
    EXPECT_EQ(m_objRun.curScheme(), 2);
}

TEST(SchemesBeforeInit, HaveNoSchemeAndSaveNothing)
{
    RunningController run;
    ISensorController controller;
    int scheme = 0;
    EXPECT_TRUE(controller.getParamScheme(scheme));
    EXPECT_EQ(scheme, -1);
    EXPECT_FALSE(controller.setParamScheme(1));
    EXPECT_EQ(controller.flush(), SNS_SUCCESS);
    EXPECT_TRUE(simisp::calls().empty());
}

} // namespace
