// Host threads changing schemes and parameters while the worker switches by day and night.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RunningController.h"
#include "WorkerWatch.h"

namespace {

constexpr int kChannel = 0;
constexpr int kHostThreads = 4;
constexpr int kRoundsPerThread = 150;
constexpr int kUserSchemes = 4;
// The hosts go on until the worker has run this many cycles among them.
constexpr long kMinWorkerCycles = 3;
// Only a deadlock or a starved worker lasts this long.
constexpr auto kHangGuard = std::chrono::seconds(kHangGuardSeconds);

using Clock = std::chrono::steady_clock;

// The rounds, then more until the worker has had its cycles among them (or the guard is up).
bool moreRounds(int round, const DayNightQueryCount& count, Clock::time_point giveUp)
{
    if (round < kRoundsPerThread)
        return true;
    return count.count() < kMinWorkerCycles && Clock::now() < giveUp;
}

void hostRounds(ISensorController& c, int thread, const DayNightQueryCount& count, Clock::time_point giveUp)
{
    for (int round = 0; moreRounds(round, count, giveUp); ++round) {
        c.setParamScheme((thread + round) % kUserSchemes);
        c.setParameter(KEY_BRIGHTNESS, round % 100, true);
        c.flush();
        if (round % 10 == 0)
            c.resetToLastParameters();
    }
}

TEST(Stress, HostOperationsAndDayNightSwitchesFinishWithoutDeadlock)
{
    RunningController run;
    run.start();
    ISensorController& c = run.controller();
    ASSERT_EQ(c.setParameter(KEY_SCHEME_MODE, 2, true), SNS_SUCCESS);
    // Saved, so that the hosts' reloads of scheme 0 keep the rule on.
    ASSERT_EQ(c.flush(), SNS_SUCCESS);

    // The worker's cycles, by its day/night queries (the hosts make none).
    DayNightQueryCount count;
    std::atomic<bool> hostsDone{false};
    std::thread flipper([&] {
        for (int state = 0; !hostsDone.load(); state ^= 1) {
            simisp::setDayNight(kChannel, state);
            std::this_thread::yield();
        }
    });
    std::future<void> hosts = std::async(std::launch::async, [&] {
        const auto giveUp = Clock::now() + kHangGuard;
        std::vector<std::thread> threads;
        for (int t = 0; t < kHostThreads; ++t)
            threads.emplace_back(hostRounds, std::ref(c), t, std::cref(count), giveUp);
        for (std::thread& thread : threads)
            thread.join();
    });

    if (hosts.wait_for(2 * kHangGuard) != std::future_status::ready) {
        // A deadlock cannot be undone from here; end the run instead of hanging it.
        std::fprintf(stderr, "Stress: host operations did not finish within the deadline\n");
        std::abort();
    }
    hostsDone = true;
    flipper.join();
    EXPECT_GE(count.count(), kMinWorkerCycles) << "the worker never ran a cycle among the host operations";

    // The worker is still alive and still follows the light.
    simisp::setDayNight(kChannel, 1);
    EXPECT_TRUE(eventually([&] { return run.curScheme() == 1; }));
    simisp::setDayNight(kChannel, 0);
    EXPECT_TRUE(eventually([&] { return run.curScheme() == 0; }));
}

} // namespace
