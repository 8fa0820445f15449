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

namespace {

constexpr int kChannel = 0;
constexpr int kHostThreads = 4;
constexpr int kRoundsPerThread = 150;
constexpr int kUserSchemes = 4;
constexpr auto kDeadline = std::chrono::seconds(120);

void hostRounds(ISensorController& c, int thread)
{
    for (int round = 0; round < kRoundsPerThread; ++round) {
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

    simisp::clearCalls();
    std::atomic<bool> hostsDone{false};
    std::thread flipper([&] {
        for (int state = 0; !hostsDone.load(); state ^= 1) {
            simisp::setDayNight(kChannel, state);
            std::this_thread::yield();
        }
    });
    std::future<void> hosts = std::async(std::launch::async, [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kHostThreads; ++t)
            threads.emplace_back(hostRounds, std::ref(c), t);
        for (std::thread& thread : threads)
            thread.join();
    });

    if (hosts.wait_for(kDeadline) != std::future_status::ready) {
        // A deadlock cannot be undone from here; end the run instead of hanging it.
        std::fprintf(stderr, "Stress: host operations did not finish within the deadline\n");
        std::abort();
    }
    hostsDone = true;
    flipper.join();
    EXPECT_FALSE(simisp::callsOf(IA_CMD_DN_STATE, IA_CMD_OPT_GET).empty()) << "the worker never ran a cycle";

    // The worker is still alive and still follows the light.
    simisp::setDayNight(kChannel, 1);
    EXPECT_TRUE(eventually([&] { return run.curScheme() == 1; }));
    simisp::setDayNight(kChannel, 0);
    EXPECT_TRUE(eventually([&] { return run.curScheme() == 0; }));
}

} // namespace
