// Tests of applying parameters: skipping, the direct rules, the table path, failures and the
// text form.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ManualController.h"
#include "SensorControllerProbe.h"
#include "SimIsp.h"

using Probe = SensorControllerProbe;

namespace {

// Applies parameters through setParameter and setParameters on an ISensorController, with a
// simulated layer in place of the real one. Each test looks at some of three traces: the calls the
// layer recorded, the values held in the scheme arrays, and the notifications the module received.
// A record normally passes the sameness test, then a direct rule or the key-to-command table, and
// is saved only after that succeeded. The fixture gives each test a fresh controller in scheme 0,
// and Probe sets the private state (current scheme, flags, camera id) that a test needs before it
// applies anything.
constexpr u32 kSchemes = 4;
// User schemes take indexes 0 to 3, so the factory set sits at index 4. Loops up to and including
// kFactory check it too; loops below kSchemes leave it out.
constexpr u32 kFactory = kSchemes;

// Every scheme, the factory set included, starts with these 22 values. A test must apply a value
// that differs from the one here, or saving mode skips the record. The record count is also the
// limit that the text form test relies on.
const std::vector<KeyVal> kRecords = {
    {8000, 0}, {8001, 0}, {8002, 0}, {8003, 23}, {8004, 59}, {10, 0}, {11, 0}, // stored only
    {34, 50}, {2337, 60}, {2353, 70}, {2321, 80}, // plain commands
    {144, 0}, {145, 10}, {146, 20}, {149, 6}, {150, 0}, {151, 18}, {152, 0}, // day/night
    {2384, 0}, {2416, 0}, {8201, 0}, {8217, 0}, // camera 2 rules
};

// In day/night mode these keys are applied only while scheme 0 is current.
const u32 kDayNightKeys[] = {144, 145, 146, 149, 150, 151, 152};

// Leaves out calls with other options, so queries to the layer do not disturb the comparison.
// Order and repeats are kept.
std::vector<u32> setCommands()
{
    std::vector<u32> cmds;
    for (const simisp::Call& call : simisp::calls()) {
        if (call.opt == IA_CMD_OPT_SET)
            cmds.push_back(call.cmd);
    }
    return cmds;
}

class Apply : public ::testing::Test {
protected:
    ManualController m_manual{kRecords, kSchemes, 0};
    // Bound to a controller that m_manual owns, so it must stay declared after m_manual: members
    // are initialised in declaration order.
    ISensorController& c = m_manual.controller();
};

} // namespace

TEST_F(Apply, CurrentSchemesOwnArrayIsSkippedEntirely)
{
    // All 22 records equal what scheme 0 caches, so each is dropped before any rule runs,
    // including those for the scheme mode and day/night keys.
    std::vector<KeyVal> own = m_manual.scheme(0);
    EXPECT_EQ(c.setParameters(own.data(), static_cast<u32>(own.size()), true), SNS_SUCCESS);
    EXPECT_TRUE(simisp::calls().empty());
    EXPECT_TRUE(m_manual.video().notifications().empty());
}

TEST_F(Apply, NewValueReachesTheLayerAndTheCurrentSchemeOnly)
{
    EXPECT_EQ(c.setParameter(34, 71, true), SNS_SUCCESS);
    const std::vector<simisp::Call> calls = simisp::callsOf(34, IA_CMD_OPT_SET);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, 71);
    EXPECT_EQ(m_manual.value(0, 34), 71);
    for (u32 s = 1; s <= kFactory; ++s)
        EXPECT_EQ(m_manual.value(s, 34), 50) << "scheme " << s;
}

TEST_F(Apply, WithoutSavingEverythingIsAppliedAndNothingCached)
{
    // 50 is already cached, so with saving on this call would send nothing. Passing false turns
    // off both the comparison and the write to the cache.
    EXPECT_EQ(c.setParameter(34, 50, false), SNS_SUCCESS) << "the cached value is not skipped";
    EXPECT_EQ(c.setParameter(34, 72, false), SNS_SUCCESS);
    EXPECT_EQ(setCommands(), (std::vector<u32>{34, 34}));
    EXPECT_EQ(m_manual.value(0, 34), 50);
}

TEST_F(Apply, SwitchAppliesOnlyWhatDiffersFromTheSchemeLeft)
{
    // Schemes 1 and 2 now differ in key 34 alone, 50 against 55. While the switching flag is set,
    // records are compared with the scheme being left; compared with scheme 2 itself, the list
    // would match completely and the 55 would never be sent.
    m_manual.setValue(2, 34, 55);
    Probe::lastScheme(c) = 1;
    Probe::curScheme(c) = 2;
    Probe::setFlags(c, ISensorController::switching_flag);
    std::vector<KeyVal> target = m_manual.scheme(2);
    EXPECT_EQ(c.setParameters(target.data(), static_cast<u32>(target.size()), true), SNS_SUCCESS);
    const std::vector<simisp::Call> calls = simisp::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cmd, 34u);
    EXPECT_EQ(calls[0].value, 55);
}

TEST_F(Apply, StoredOnlyKeysNeverReachTheLayer)
{
    // Scheme 3 keeps key 8000 clear of the special handling it gets in scheme 0.
    Probe::curScheme(c) = 3;
    for (u32 key : {10u, 11u, 8000u, 8001u, 8002u, 8003u, 8004u}) {
        EXPECT_EQ(c.setParameter(static_cast<int>(key), 9, true), SNS_SUCCESS) << "key " << key;
        EXPECT_EQ(m_manual.value(3, key), 9) << "key " << key;
    }
    EXPECT_TRUE(simisp::calls().empty());
    EXPECT_TRUE(m_manual.video().notifications().empty());
}

TEST(ApplySchemeMode, ChosenInSchemeZeroAndCopiedToTheOtherUserSchemes)
{
    struct Case {
        int32_t value;
        bool byTime;
        bool byDN;
        int32_t copied;
    };
    // Modes 1 and 2 each turn on one flag and are copied as they are. An unknown mode such as 7
    // turns both flags off and reaches schemes 1 to 3 as 0, while scheme 0 still stores 7.
    const Case cases[] = {{1, true, false, 1}, {2, false, true, 2}, {7, false, false, 0}, {0, false, false, 0}};
    for (const Case& row : cases) {
        SCOPED_TRACE("scheme mode " + std::to_string(row.value));
        ManualController manual(kRecords, kSchemes, 0);
        ISensorController& c = manual.controller();
        // The records start with 0 here, so the row that applies 0 would be skipped as unchanged
        // without this 3. The 5 marks the factory set, so that a copy reaching it would show.
        manual.setValue(0, 8000, 3);
        manual.setValue(kFactory, 8000, 5);
        // Both flags start opposite to the expected result, so a row passes only if the call
        // writes both of them.
        Probe::schemeByTime(c) = !row.byTime;
        Probe::schemeByDN(c) = !row.byDN;
        EXPECT_EQ(c.setParameter(8000, row.value, true), SNS_SUCCESS);
        EXPECT_EQ(Probe::schemeByTime(c), row.byTime);
        EXPECT_EQ(Probe::schemeByDN(c), row.byDN);
        EXPECT_EQ(manual.value(0, 8000), row.value) << "scheme 0 keeps the value as given";
        for (u32 s = 1; s < kSchemes; ++s)
            EXPECT_EQ(manual.value(s, 8000), row.copied) << "scheme " << s;
        EXPECT_EQ(manual.value(kFactory, 8000), 5) << "the factory set is not a user scheme";
        EXPECT_TRUE(simisp::calls().empty());
    }
}

TEST_F(Apply, SchemeModeOutsideSchemeZeroChangesOnlyTheCurrentScheme)
{
    Probe::curScheme(c) = 3;
    EXPECT_EQ(c.setParameter(8000, 2, true), SNS_SUCCESS);
    EXPECT_EQ(m_manual.value(3, 8000), 2);
    for (u32 s : {0u, 1u, 2u, kFactory})
        EXPECT_EQ(m_manual.value(s, 8000), 0) << "scheme " << s;
    EXPECT_FALSE(Probe::schemeByDN(c));
}

TEST_F(Apply, DayNightKeysChangeOnlyInTheDaySchemeAndFollowInTheNightScheme)
{
    // In this mode scheme 0 is the day scheme and scheme 1 the night scheme. A change made at
    // night is stored in scheme 1 alone and not sent.
    Probe::schemeByDN(c) = true;
    Probe::curScheme(c) = 1;
    for (u32 key : kDayNightKeys) {
        const int32_t before0 = m_manual.value(0, key);
        EXPECT_EQ(c.setParameter(static_cast<int>(key), 33, true), SNS_SUCCESS) << "key " << key;
        EXPECT_EQ(m_manual.value(1, key), 33) << "key " << key;
        EXPECT_EQ(m_manual.value(0, key), before0) << "key " << key;
    }
    EXPECT_TRUE(simisp::calls().empty()) << "the night scheme applies none of them";

    // By day the value is sent, stored in scheme 0 and copied to the night scheme, replacing the
    // 33 stored above. Scheme 2 has no part in the pair and keeps its 10.
    Probe::curScheme(c) = 0;
    EXPECT_EQ(c.setParameter(145, 44, true), SNS_SUCCESS);
    EXPECT_EQ(simisp::callsOf(145, IA_CMD_OPT_SET).size(), 1u);
    EXPECT_EQ(simisp::value(0, 145), 44);
    EXPECT_EQ(m_manual.value(0, 145), 44);
    EXPECT_EQ(m_manual.value(1, 145), 44);
    EXPECT_EQ(m_manual.value(2, 145), 10);
}

TEST_F(Apply, DayNightKeysApplyAnywhereOutsideDayNightMode)
{
    // With the day/night flag off, scheme 1 is an ordinary scheme: the key is sent and nothing is
    // copied.
    Probe::curScheme(c) = 1;
    EXPECT_EQ(c.setParameter(144, 1, true), SNS_SUCCESS);
    EXPECT_EQ(simisp::callsOf(144, IA_CMD_OPT_SET).size(), 1u);
    EXPECT_EQ(m_manual.value(1, 144), 1);
    EXPECT_EQ(m_manual.value(0, 144), 0);
}

TEST(ApplyDayNight, SingleUserSchemeLeavesTheFactorySetAlone)
{
    // With one user scheme the factory set moves to index 1, where the night scheme would
    // otherwise be. The copy must check the scheme count, or it would overwrite the factory value
    // 10.
    ManualController manual(kRecords, 1, 0);
    ISensorController& c = manual.controller();
    Probe::schemeByDN(c) = true;
    EXPECT_EQ(c.setParameter(145, 44, true), SNS_SUCCESS);
    EXPECT_EQ(manual.value(0, 145), 44);
    EXPECT_EQ(manual.value(1, 145), 10) << "index 1 is the factory set here, not a night scheme";
}

TEST_F(Apply, ThermalCameraSendsSomeKeysPastTheTable)
{
    // Camera id 2 selects the direct rules. Keys 8201 and 8217 go to the module only, while 2384
    // and 2416 go to both the layer and the module.
    Probe::cameraId(c) = 2;
    m_manual.video().failKey(8217, -1);
    EXPECT_EQ(c.setParameter(8201, 1, true), SNS_SUCCESS);
    EXPECT_EQ(c.setParameter(8217, 1, true), SNS_SUCCESS) << "the module's refusal does not stop the walk";
    EXPECT_TRUE(simisp::calls().empty()) << "the layer does not hear of 8201 or 8217";
    EXPECT_EQ(m_manual.value(0, 8201), 1);
    EXPECT_EQ(m_manual.value(0, 8217), 1);

    // Unlike on the table path, a refusal by the layer here neither changes the result nor
    // prevents saving.
    simisp::failCommand(simisp::kAnyChannel, 2416, IA_CMD_OPT_SET, -1);
    EXPECT_EQ(c.setParameter(2384, 1, true), SNS_SUCCESS);
    EXPECT_EQ(c.setParameter(2416, 1, true), SNS_SUCCESS) << "the direct call's result is ignored";
    EXPECT_EQ(m_manual.value(0, 2384), 1);
    EXPECT_EQ(m_manual.value(0, 2416), 1);
    EXPECT_EQ(setCommands(), (std::vector<u32>{2384, 2416}));
    const std::vector<Notification> expected = {{2, 8201, 1}, {2, 8217, 1}, {2, 2384, 1}, {2, 2416, 1}};
    EXPECT_EQ(m_manual.video().notifications(), expected);
}

TEST_F(Apply, OtherCamerasSendThoseKeysThroughTheTable)
{
    EXPECT_EQ(c.setParameter(8201, 1, true), SNS_SUCCESS);
    EXPECT_EQ(c.setParameter(8217, 1, true), SNS_SUCCESS);
    EXPECT_EQ(setCommands(), (std::vector<u32>{8201, 8217}));
    EXPECT_TRUE(m_manual.video().notifications().empty());
}

TEST_F(Apply, KeyOutsideTheTableIsReportedAndSentAsItsOwnCommand)
{
    StdoutCapture capture;
    // Key 5000 is in no scheme either, so there is no record to save it in, yet the call still
    // succeeds.
    EXPECT_EQ(c.setParameter(5000, 3, true), SNS_SUCCESS);
    const std::string text = capture.text();
    EXPECT_NE(text.find("-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)   ~~~Assertion failed.\n"),
              std::string::npos);
    EXPECT_NE(text.find("p_pKeyval[0].key(5000)"), std::string::npos);
    const std::vector<simisp::Call> calls = simisp::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cmd, 5000u);
    EXPECT_EQ(calls[0].opt, IA_CMD_OPT_SET);
    EXPECT_EQ(calls[0].value, 3);
}

TEST_F(Apply, KeyNamingARecordCommandIsRefusedNotSentWithOneValue)
{
    // The sensor-check command's data is a 16-byte record: one value would be read past.
    KeyVal records[] = {{KEY_BRIGHTNESS, 61}, {IA_CMD_SENSOR_CHECK, 1}, {KEY_SATURATION, 62}};
    // The refusal acts like a failing record: the walk ends with minus the key, brightness stays
    // applied and saturation is never tried.
    EXPECT_EQ(c.setParameters(records, 3, true), -static_cast<int>(IA_CMD_SENSOR_CHECK));
    EXPECT_TRUE(simisp::callsOf(IA_CMD_SENSOR_CHECK).empty());
    EXPECT_EQ(simisp::callsOf(KEY_BRIGHTNESS, IA_CMD_OPT_SET).size(), 1u);
    EXPECT_TRUE(simisp::callsOf(KEY_SATURATION).empty());
}

TEST_F(Apply, WithoutATableEveryKeyIsItsOwnCommand)
{
    // The array is freed here because once the pointer is null the controller can no longer reach
    // it.
    delete[] Probe::keyCmdMap(c);
    Probe::keyCmdMap(c) = nullptr;
    EXPECT_EQ(c.setParameter(17, 1, true), SNS_SUCCESS);
    EXPECT_EQ(setCommands(), (std::vector<u32>{17})) << "not the table's command 83";
}

TEST_F(Apply, FailingRecordStopsTheWalkWithMinusItsKey)
{
    // The third of four records fails. The two before it stay applied and saved, with no rollback;
    // the failing one was sent but keeps its cached 70, and the fourth is never reached.
    simisp::failCommand(0, 2353, IA_CMD_OPT_SET, -1);
    KeyVal list[] = {{34, 1}, {2337, 2}, {2353, 3}, {2321, 4}};
    StdoutCapture capture;
    EXPECT_EQ(c.setParameters(list, 4, true), -2353);
    EXPECT_EQ(capture.text(), "") << "no closing newline after a failure";
    EXPECT_EQ(setCommands(), (std::vector<u32>{34, 2337, 2353}));
    EXPECT_EQ(m_manual.value(0, 34), 1);
    EXPECT_EQ(m_manual.value(0, 2337), 2);
    EXPECT_EQ(m_manual.value(0, 2353), 70);
    EXPECT_EQ(m_manual.value(0, 2321), 80);
}

TEST_F(Apply, OnlyFailuresMinusOneFourAndFiveAreReported)
{
    m_manual.root().setDebugSign("6\n0\n");
    // The flag says only whether a message is printed. Each of these results, even the positive 7,
    // makes the call return -34.
    const std::pair<int, bool> cases[] = {{-1, true}, {-4, true}, {-5, true}, {-3, false}, {7, false}};
    for (const auto& [result, reported] : cases) {
        SCOPED_TRACE("layer result " + std::to_string(result));
        simisp::failCommand(0, 34, IA_CMD_OPT_SET, result);
        StdoutCapture capture;
        EXPECT_EQ(c.setParameter(34, 1, true), -34);
        const std::string message = "set KEY_BRIGHTNESS (34,1) func:&ISensorController::doIaCmd ia_cmd:34 "
                                    "~~~failed ia_ret=" +
                                    std::to_string(result) + "\n";
        EXPECT_EQ(capture.text().find(message) != std::string::npos, reported);
        // As the failed value 1 is not cached, the next row's identical call is not skipped as
        // unchanged.
        EXPECT_EQ(m_manual.value(0, 34), 50);
    }
}

TEST_F(Apply, FailingKeyZeroIsStillAFailure)
{
    simisp::failCommand(0, 0, IA_CMD_OPT_SET, -1);
    // Minus the key is 0 for key 0, so the usual return rule cannot express this failure. The test
    // asks only for something other than success.
    EXPECT_NE(c.setParameter(0, 1, true), SNS_SUCCESS);
}

TEST_F(Apply, NoRecordsWriteOnlyTheNewline)
{
    KeyVal record = {34, 1};
    StdoutCapture capture;
    EXPECT_EQ(c.setParameters(&record, 0, true), SNS_SUCCESS);
    // A null list is accepted when the count is 0. Each of the two calls writes its own closing
    // newline.
    EXPECT_EQ(c.setParameters(nullptr, 0, true), SNS_SUCCESS);
    EXPECT_EQ(capture.text(), "\n\n");
    EXPECT_TRUE(simisp::calls().empty());
}

TEST_F(Apply, TextFormAppliesEachPair)
{
    EXPECT_EQ(c.setParameters(std::string("(34,71) (2337,61)"), true), SNS_SUCCESS);
    EXPECT_EQ(setCommands(), (std::vector<u32>{34, 2337}));
    EXPECT_EQ(m_manual.value(0, 34), 71);
    EXPECT_EQ(m_manual.value(0, 2337), 61);
}

TEST_F(Apply, TextFormReadsNoMorePairsThanTheScratchArrayHolds)
{
    std::string text;
    // The values run from 1 to 5000, but only the first 22 pairs fit. Each differs from the one
    // cached before it, so all 22 are sent and the last value left is 22.
    for (int i = 1; i <= 5000; ++i)
        text += "(34," + std::to_string(i) + ")";
    EXPECT_EQ(c.setParameters(text, true), SNS_SUCCESS);
    EXPECT_EQ(simisp::callsOf(34).size(), kRecords.size());
    EXPECT_EQ(m_manual.value(0, 34), static_cast<int32_t>(kRecords.size()));
}

TEST_F(Apply, TextFormWithoutScratchArrayAppliesNothing)
{
    Probe::keyValTmp(c) = nullptr;
    // With nowhere to put the parsed pairs, the call ends as if the text held none, and reports
    // success.
    EXPECT_EQ(c.setParameters(std::string("(34,71)"), true), SNS_SUCCESS);
    EXPECT_TRUE(simisp::calls().empty());
}

TEST_F(Apply, FactorySchemeInForceIsNeverWritten)
{
    Probe::curScheme(c) = static_cast<int32_t>(kFactory);
    // The layer still receives the value; only the save is refused, and that refusal does not turn
    // the result into a failure.
    EXPECT_EQ(c.setParameter(34, 71, true), SNS_SUCCESS);
    EXPECT_EQ(simisp::callsOf(34).size(), 1u);
    EXPECT_EQ(m_manual.value(kFactory, 34), 50);
}

TEST_F(Apply, HostFormsHoldTheLockWhileTheLayerIsCalled)
{
    // Asked from another thread while the layer runs: the controller's lock must be taken.
    std::atomic<int> heldSeen{0};
    // The observer runs inside the layer call. A second thread tries the lock because a try from
    // the thread that holds it would prove nothing if the mutex is recursive. Joining at once
    // completes the count before the layer call returns.
    simisp::setObserver([&](const simisp::Call&) {
        std::thread probe([&] {
            GVMutex& mutex = Probe::mutex(c);
            if (mutex.TryLock(__FILE__, __LINE__))
                mutex.Unlock(__FILE__, __LINE__);
            else
                ++heldSeen;
        });
        probe.join();
    });
    EXPECT_EQ(c.setParameter(34, 71, true), SNS_SUCCESS);
    EXPECT_EQ(c.setParameters(std::string("(34,72)"), true), SNS_SUCCESS);
    // The observer refers to locals of this test, so it must be removed before they go out of
    // scope.
    simisp::setObserver(nullptr);
    EXPECT_EQ(heldSeen.load(), 2);
}
