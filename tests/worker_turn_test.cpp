// The worker's turn at the controller's lock: how many cycles a day/night change or a time-window
// edge waits for its switch while eight host threads call the locked operations back to back,
// and factory resets, which stop the worker while holding the lock, while it waits for its turn.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "GavrelTime.h"
#include "HostLoad.h"
#include "RunningController.h"
#include "WorkerWatch.h"

namespace {

constexpr int kChannel = 0;
constexpr int kHostThreads = 8;
constexpr int kChanges = 10;
// The change may land just after a cycle looked, so the next cycle switches; one more cycle of
// slack covers a count read just before the worker's wait began.
constexpr uint64_t kMaxCycles = 2;
// Only a hang lasts this long; a slow machine's switch comes in a few cycles of about 1 ms.
constexpr auto kHangGuard = std::chrono::seconds(kHangGuardSeconds);

constexpr int kResets = 10;
constexpr int kChangedContrast = 77;

constexpr int kRuleByTime = 1;
constexpr int kRuleByDayNight = 2;
constexpr int kNoSwitchHour = 7;
constexpr int kNoSwitchMinute = 59;
constexpr int kWindowHour = 8;
constexpr int kUserSchemes = 4;
constexpr int kFirstContrast = 40;

// Windows that save (start before end): scheme 2 holds 08:00 to 18:00, the others a minute
// after midnight each, so 07:59 falls in no window (scheme 0) and 08:00 in scheme 2's.
constexpr int kWindows[kUserSchemes][4] = {{0, 0, 0, 1}, {0, 1, 0, 2}, {8, 0, 18, 0}, {0, 2, 0, 3}};

// Waits until the host threads have run a few more operations, so every change meets the load.
void waitForLoad(const HostLoad& load)
{
    const long target = load.operations() + kHostThreads;
    ASSERT_TRUE(eventually([&] { return load.operations() >= target; }));
}

struct Case {
    const char* name;
    int rule;
    std::function<void(int)> change; // 0: back to scheme 0, 1: to the other scheme
    int otherScheme;
};

// Saves each user scheme with its own contrast, so every switch sets a value on the processor,
// and for the time rule with its window.
void prepareSchemes(ISensorController& c, int rule)
{
    for (int s = 0; s < kUserSchemes; ++s) {
        ASSERT_TRUE(c.setParamScheme(s));
        ASSERT_EQ(c.setParameter(KEY_CONTRAST, kFirstContrast + s, true), SNS_SUCCESS);
        if (rule == kRuleByTime) {
            const int* w = kWindows[s];
            const std::string text = "(8001," + std::to_string(w[0]) + ")(8002," + std::to_string(w[1]) +
                                     ")(8003," + std::to_string(w[2]) + ")(8004," + std::to_string(w[3]) + ")";
            ASSERT_EQ(c.setParameters(text, true), SNS_SUCCESS);
        }
        ASSERT_EQ(c.flush(), SNS_SUCCESS) << "scheme " << s;
    }
    ASSERT_TRUE(c.setParamScheme(0));
}

void checkSwitchesWithinTwoCycles(const Case& row)
{
    RunningController run;
    run.start();
    ISensorController& c = run.controller();
    row.change(0);
    prepareSchemes(c, row.rule);
    ASSERT_EQ(c.setParameter(KEY_SCHEME_MODE, row.rule, true), SNS_SUCCESS);
    ASSERT_EQ(c.flush(), SNS_SUCCESS); // the host's reloads keep the rule
    ASSERT_TRUE(eventually([&] { return run.curScheme() == 0; }));

    SwitchWatch watch;
    HostLoad load(c, kHostThreads);
    for (int change = 1; change <= kChanges; ++change) {
        waitForLoad(load);
        const int state = change % 2;
        watch.arm();
        const uint64_t before = GavrelTime::waitCount();
        row.change(state);
        SwitchWatch::Seen seen{};
        ASSERT_TRUE(watch.waitForSwitch(kHangGuard, seen)) << row.name << ": no switch after change " << change;
        const uint64_t at = seen.waits;
        EXPECT_LE(at - before, kMaxCycles) << row.name << ": change " << change << " waited " << at - before
                                           << " worker cycles under " << kHostThreads << " host threads";
        ASSERT_TRUE(eventually([&] { return run.curScheme() == (state ? row.otherScheme : 0); }));
    }
    std::printf("%s: %ld host operations during %d changes\n", row.name, load.operations(), kChanges);
}

TEST(WorkerTurn, SwitchComesWithinTwoCyclesUnderEightBusyHostThreads)
{
    const Case cases[] = {
        {"day/night", kRuleByDayNight, [](int state) { simisp::setDayNight(kChannel, state); }, 1},
        {"time window", kRuleByTime,
         [](int state) {
             if (state)
                 GVDeviceTime::pin(kWindowHour, 0);
             else
                 GVDeviceTime::pin(kNoSwitchHour, kNoSwitchMinute);
         },
         2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        checkSwitchesWithinTwoCycles(row);
    }
}

// A factory reset holds the lock while it applies the factory set and runs the removal command (a
// shell, far longer than the worker's cycle), so the worker waits for its turn when the reset's
// uinit stops it: the stop must end that wait, and the next init must start the worker again.
TEST(WorkerTurn, FactoryResetStopsAWorkerWaitingForItsTurn)
{
    RunningController run;
    run.start();
    ISensorController& c = run.controller();
    for (int reset = 1; reset <= kResets; ++reset) {
        ASSERT_EQ(c.setParameter(KEY_SCHEME_MODE, kRuleByDayNight, true), SNS_SUCCESS);
        // The factory switch then has a value to set.
        ASSERT_EQ(c.setParameter(KEY_CONTRAST, kChangedContrast, true), SNS_SUCCESS);
        simisp::setDayNight(kChannel, reset % 2);
        ASSERT_TRUE(eventually([&] { return run.curScheme() == reset % 2; })) << "the worker did not run";
        std::future<bool> done = std::async(std::launch::async, [&] { return c.resetParameters(); });
        if (done.wait_for(kHangGuard) != std::future_status::ready) {
            // A deadlock cannot be undone from here; end the run instead of hanging it.
            std::fprintf(stderr, "WorkerTurn: reset %d did not end\n", reset);
            std::abort();
        }
        EXPECT_TRUE(done.get());
        EXPECT_EQ(run.curScheme(), 0);
    }
}

} // namespace

