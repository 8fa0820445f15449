// The worker's scheme rules: time windows, day/night, plate recognition, and when it holds back.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "GVMutex.h"
#include "GavrelTime.h"
#include "RunningController.h"

namespace {

// Runs the worker's cycle by hand and checks which scheme it leaves in force. The fixture starts a
// controller and stops its thread, so a test sets the rule, the windows, the simulated day/night
// state or the pinned clock, calls sensorThread() once and reads the current scheme. Scheme 0 is
// the result when no rule picks another. The plate-recognition tests also read the recorded
// processor calls, to tell a full application of a scheme from one that sends only the
// differences.
constexpr int kChannel = 0;
constexpr int kDay = 0;
constexpr int kNight = 1;
constexpr int kRuleByTime = 1;
constexpr int kRuleByDN = 2;

// A controller whose worker thread is stopped: each test runs the cycles itself.
class Worker : public ::testing::Test {
protected:
    void SetUp() override { startWith(RunningController::Options()); }

    void startWith(const RunningController::Options& options)
    {
        m_objRun.start(options);
        m_objRun.stopWorker();
    }

    ISensorController& c() { return m_objRun.controller(); }

    void useRule(int rule) { ASSERT_EQ(c().setParameter(KEY_SCHEME_MODE, rule, true), SNS_SUCCESS); }

    // Only scheme 2 has a window, 08:00 to 18:00 (the factory window covers the whole day).
    void onlySchemeTwoWindow()
    {
        // A window whose start equals its end is empty, so after this loop no scheme matches at
        // any hour until one is set again.
        for (int s = 0; s < 4; ++s)
            m_objRun.setWindow(s, 0, 0, 0, 0);
        m_objRun.setWindow(2, 8, 0, 18, 0);
    }

    // Pins the clock first, since the cycle reads it, then runs exactly one cycle on the calling
    // thread and returns the scheme it left in force.
    int cycleAt(int hour, int minute)
    {
        GVDeviceTime::pin(hour, minute);
        c().sensorThread();
        return m_objRun.curScheme();
    }

    RunningController m_objRun;
};

TEST_F(Worker, TimeRuleFollowsTheWindowOfSchemeTwo)
{
    useRule(kRuleByTime);
    onlySchemeTwoWindow();
    struct Row {
        int hour, minute, scheme;
    };
    // The start minute belongs to the window and the end minute does not: 08:00 gives scheme 2,
    // 17:59 still does, and 18:00 is back to 0. The rows run in order on one controller, so they
    // also cover leaving the window and entering it again.
    const Row rows[] = {{7, 59, 0}, {8, 0, 2}, {17, 59, 2}, {18, 0, 0}, {0, 0, 0}, {12, 0, 2}, {23, 59, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(cycleAt(row.hour, row.minute), row.scheme) << row.hour << ":" << row.minute;
}

TEST_F(Worker, OverlappingWindowsGoToTheLowerSchemeAndEmptyWindowsNeverMatch)
{
    useRule(kRuleByTime);
    onlySchemeTwoWindow();
    m_objRun.setWindow(1, 9, 0, 12, 0);
    m_objRun.setWindow(3, 7, 0, 13, 0);
    // 10:00 lies in the windows of schemes 1, 2 and 3, and the lowest wins. 07:30 lies only in
    // that of 3, and 12:30 in those of 2 and 3, which gives 2.
    EXPECT_EQ(cycleAt(10, 0), 1);
    EXPECT_EQ(cycleAt(7, 30), 3);
    EXPECT_EQ(cycleAt(12, 30), 2);

    // Were an empty window to match its own minute, scheme 1 would win at 10:00, being lower than
    // 2.
    m_objRun.setWindow(1, 10, 0, 10, 0);
    m_objRun.setWindow(3, 22, 0, 6, 0); // crossing midnight: never matches
    EXPECT_EQ(cycleAt(10, 0), 2);
    EXPECT_EQ(cycleAt(23, 0), 0);
}

TEST_F(Worker, DayNightRuleSwitchesBothWays)
{
    useRule(kRuleByDN);
    m_objRun.root().setDebugSign("6\n");
    simisp::setDayNight(kChannel, kNight);
    StdoutCapture out;
    EXPECT_EQ(cycleAt(12, 0), 1);
    const std::string text = out.text();
    m_objRun.root().removeDebugSign();
    EXPECT_NE(text.find("SCHEME: auto switch_to(1)"), std::string::npos) << text;

    simisp::setDayNight(kChannel, kDay);
    EXPECT_EQ(cycleAt(12, 0), 0);
}

TEST_F(Worker, DayNightQueryThatFailsCountsAsDay)
{
    useRule(kRuleByDN);
    // Starts from scheme 1, so that ending at 0 proves a switch and not just an untouched start
    // state.
    ASSERT_TRUE(c().setParamScheme(1));
    simisp::failCommand(kChannel, IA_CMD_DN_STATE, simisp::kAnyOption, -1);
    EXPECT_EQ(cycleAt(12, 0), 0);
}

TEST_F(Worker, ParamModeZeroSwitchesNothing)
{
    // Night under the day/night rule and noon under the time rule would otherwise lead to schemes
    // 1 and 2, as the tests above show.
    ASSERT_TRUE(c().setParamMode(0));
    useRule(kRuleByDN);
    simisp::setDayNight(kChannel, kNight);
    EXPECT_EQ(cycleAt(12, 0), 0);

    useRule(kRuleByTime);
    onlySchemeTwoWindow();
    EXPECT_EQ(cycleAt(12, 0), 0);
}

TEST_F(Worker, NoSwitchWhileTheControllerIsBusy)
{
    useRule(kRuleByDN);
    simisp::setDayNight(kChannel, kNight);
    const u32 busyBits[] = {ISensorController::defaulting_flag, ISensorController::resetting_flag,
                            ISensorController::switching_flag};
    for (u32 bit : busyBits) {
        SensorControllerProbe::setFlags(c(), bit);
        EXPECT_EQ(cycleAt(12, 0), 0) << "busy bit " << bit;
        SensorControllerProbe::clearFlags(c(), bit);
    }
    // With the flags cleared and nothing else changed the switch comes, so it was the flags that
    // held it back.
    EXPECT_EQ(cycleAt(12, 0), 1);
}

TEST_F(Worker, CycleDuringAFactoryResetDoesNotWait)
{
    SensorControllerProbe::setFlags(c(), ISensorController::defaulting_flag);
    // The count is compared with its value before the cycle: a cycle under the flag adds nothing,
    // an ordinary one adds exactly one wait.
    const uint64_t waits = GavrelTime::waitCount();
    c().sensorThread();
    EXPECT_EQ(GavrelTime::waitCount(), waits);
    SensorControllerProbe::clearFlags(c(), ISensorController::defaulting_flag);
    c().sensorThread();
    EXPECT_EQ(GavrelTime::waitCount(), waits + 1);
}

TEST_F(Worker, CycleEndsWhenAnotherThreadHoldsTheLock)
{
    useRule(kRuleByDN);
    simisp::setDayNight(kChannel, kNight);
    {
        GVMutexManager lock(SensorControllerProbe::mutex(c()), __FILE__, __LINE__);
        // The cycle needs a thread of its own, because this one holds the lock. The join returns
        // only if the cycle gives up instead of waiting for the lock.
        std::thread worker([&] { c().sensorThread(); });
        worker.join();
        EXPECT_EQ(SensorControllerProbe::curScheme(c()), 0);
    }
    EXPECT_EQ(cycleAt(12, 0), 1);
}

TEST_F(Worker, RunningThreadFollowsTheDayNightState)
{
    ASSERT_TRUE(SensorControllerProbe::thread(c())->start());
    useRule(kRuleByDN);
    simisp::setDayNight(kChannel, kNight);
    EXPECT_TRUE(eventually([&] { return m_objRun.curScheme() == 1; }));
    simisp::setDayNight(kChannel, kDay);
    EXPECT_TRUE(eventually([&] { return m_objRun.curScheme() == 0; }));
}

// A style of three settings: its schemes are too short to hold a time window.
const char kShortStyle[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<sensorStyle><tab key=\"scheme\">"
                           "<setting id=\"8000\" value=\"0\"/><setting id=\"8001\" value=\"8\"/>"
                           "<setting id=\"34\" value=\"50\"/>"
                           "</tab></sensorStyle>\n";

TEST(WorkerShortSchemes, HaveNoWindowAndCannotBeSaved)
{
    RunningController run;
    // The style has to be in place before start(); the count of 3 checked below shows that it was
    // taken.
    run.root().write("/hd1/moduleConfig/sensorConfig/style/Style.xml", kShortStyle);
    RunningController::Options options;
    options.detail = "(max_scheme=4)";
    run.start(options);
    run.stopWorker();
    ASSERT_EQ(run.keyValSum(), 3u);
    ISensorController& c = run.controller();
    ASSERT_EQ(c.setParameter(KEY_SCHEME_MODE, kRuleByTime, true), SNS_SUCCESS);
    // Begins at scheme 1, so the cycle at 08:30 has to switch to reach 0. The 8 stored under 8001
    // must not be taken for a window's start.
    ASSERT_TRUE(c.setParamScheme(1));

    GVDeviceTime::pin(8, 30);
    c.sensorThread();
    EXPECT_EQ(run.curScheme(), 0);
    const std::string before = run.schemeFileBytes(0);
    // The refused save must leave the file as it was, hence the comparison of its bytes before and
    // after.
    EXPECT_EQ(c.flush(), 505);
    EXPECT_EQ(run.schemeFileBytes(0), before);
}

// A style of exactly the scheme mode and the four window settings: just room for a window.
const char kWindowOnlyStyle[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<sensorStyle><tab key=\"scheme\">"
                                "<setting id=\"8000\" value=\"0\"/><setting id=\"8001\" value=\"0\"/>"
                                "<setting id=\"8002\" value=\"0\"/><setting id=\"8003\" value=\"0\"/>"
                                "<setting id=\"8004\" value=\"0\"/>"
                                "</tab></sensorStyle>\n";

TEST(WorkerShortSchemes, OfJustTheWindowRecordsKeepTheirWindow)
{
    RunningController run;
    run.root().write("/hd1/moduleConfig/sensorConfig/style/Style.xml", kWindowOnlyStyle);
    RunningController::Options options;
    options.detail = "(max_scheme=4)";
    run.start(options);
    run.stopWorker();
    ASSERT_EQ(run.keyValSum(), 5u);
    ISensorController& c = run.controller();
    ASSERT_EQ(c.setParameter(KEY_SCHEME_MODE, kRuleByTime, true), SNS_SUCCESS);
    run.setWindow(2, 8, 0, 18, 0);

    GVDeviceTime::pin(8, 30);
    c.sensorThread();
    EXPECT_EQ(run.curScheme(), 2);
    EXPECT_EQ(c.flush(), SNS_SUCCESS);
    EXPECT_EQ(run.schemeFileBytes(2), keyValBytes(run.scheme(2)));
}

// Plate-recognition camera: device type 8 without an infrared marker, schedule by time.
const std::vector<int32_t> kLprShutters = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr int32_t kLprShutterDefault = 6;

// Replaces the base SetUp, so the controller starts once, with the machine type already written.
// All four windows begin empty, and a test opens those it needs.
class WorkerLpr : public Worker {
protected:
    void SetUp() override
    {
        m_objRun.root().setMachineInfo(8);
        RunningController::Options options;
        options.detail = "(lens=1)(iris=1)(max_scheme=4)";
        startWith(options);
        ASSERT_TRUE(SensorControllerProbe::lprMode(c()));
        // The plate-recognition sensor offers the slow shutter 18 its night scheme holds.
        simisp::setRange(kChannel, KEY_MAX_SHUTTER, kLprShutterDefault, kLprShutters);
        useRule(kRuleByTime);
        for (int s = 0; s < 4; ++s)
            m_objRun.setWindow(s, 0, 0, 0, 0);
    }

    // Looks for one set call with this command and this exact value; its position and any repeats
    // do not matter.
    bool sent(u32 cmd, int32_t value)
    {
        for (const simisp::Call& call : setCalls()) {
            if (call.cmd == cmd && call.value == value)
                return true;
        }
        return false;
    }
};

TEST_F(WorkerLpr, NightOutsideTheWindowsRunsSchemeOneWithDayNightModeOff)
{
    // The stored 2 differs from the 0 the cycle must send, so the test can tell an override on the
    // processor from a change to the scheme, which has to keep its 2.
    m_objRun.setValue(1, KEY_DN_MODE, 2);
    simisp::setDayNight(kChannel, kNight);
    simisp::clearCalls();

    EXPECT_EQ(cycleAt(12, 0), 1);
    EXPECT_TRUE(sent(KEY_DN_MODE, 0));
    EXPECT_EQ(m_objRun.value(1, KEY_DN_MODE), 2);
    EXPECT_EQ(SensorControllerProbe::lastSchedule(c()), 0);

    simisp::clearCalls();
    EXPECT_EQ(cycleAt(12, 1), 1);
    EXPECT_TRUE(setCalls().empty());
}

TEST_F(WorkerLpr, EnteringAWindowAppliesAllAndMovingBetweenWindowsOnlyTheDifferences)
{
    simisp::setDayNight(kChannel, kDay);
    m_objRun.setWindow(3, 8, 0, 12, 0);
    // The windows meet at 12:00, which belongs to the second one, so the cycle at noon moves
    // straight from scheme 3 to 2.
    m_objRun.setWindow(2, 12, 0, 18, 0);
    m_objRun.setValue(2, KEY_BRIGHTNESS, 80);
    EXPECT_EQ(cycleAt(7, 0), 0); // outside, by day

    simisp::clearCalls();
    EXPECT_EQ(cycleAt(8, 0), 3);
    // Saturation is equal in schemes 0 and 3, so it is sent only when the whole scheme is applied.
    EXPECT_TRUE(sent(KEY_SATURATION, m_objRun.value(3, KEY_SATURATION))) << "an equal record was not forced";

    simisp::clearCalls();
    EXPECT_EQ(cycleAt(12, 0), 2);
    EXPECT_EQ(setCallCommands(), std::vector<u32>{KEY_BRIGHTNESS});
}

TEST_F(WorkerLpr, LeavingTheWindowOfTheNightSchemeAtNightRunsItWithDayNightModeOff)
{
    m_objRun.setValue(1, KEY_DN_MODE, 2);
    m_objRun.setWindow(1, 8, 0, 12, 0);
    simisp::setDayNight(kChannel, kNight);
    EXPECT_EQ(cycleAt(9, 0), 1);
    ASSERT_EQ(SensorControllerProbe::lastSchedule(c()), 1);
    simisp::clearCalls();

    // Scheme 1 stays, but now as the night copy: its own day/night mode is left out.
    EXPECT_EQ(cycleAt(12, 0), 1);
    EXPECT_TRUE(sent(KEY_DN_MODE, 0));
    EXPECT_EQ(m_objRun.value(1, KEY_DN_MODE), 2);
    EXPECT_EQ(SensorControllerProbe::lastSchedule(c()), 0);
}

TEST_F(WorkerLpr, FirstCycleInsideAWindowAppliesAllEvenForTheCurrentScheme)
{
    m_objRun.setWindow(0, 0, 0, 24, 0);
    // 255 is neither the 0 left by a cycle outside the windows nor the 1 left by one inside, so
    // the first cycle counts as entering a window and applies scheme 0 although it is already
    // current.
    ASSERT_EQ(SensorControllerProbe::lastSchedule(c()), 255);
    simisp::clearCalls();

    EXPECT_EQ(cycleAt(12, 0), 0);
    EXPECT_TRUE(sent(KEY_BRIGHTNESS, m_objRun.value(0, KEY_BRIGHTNESS)));
    EXPECT_EQ(SensorControllerProbe::lastSchedule(c()), 1);

    simisp::clearCalls();
    EXPECT_EQ(cycleAt(12, 1), 0);
    EXPECT_TRUE(setCalls().empty());
}

} // namespace
