// Tests of the simulated clock: a worker runs exactly one cycle per advance, the device clock
// gives the simulated time, a stop ends a simulated wait, and off means the real clock again.
#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "GThread.h"
#include "GavrelTime.h"
#include "SimulatedClock.h"

namespace {

constexpr std::chrono::milliseconds kHangGuard{60000};
constexpr std::chrono::milliseconds kNoWorkerGuard{50};

// A worker whose every cycle is one one-second wait, counting its cycles and the time it saw.
class CountingWorker {
public:
    CountingWorker() : m_thread(function<int>(this, &CountingWorker::cycle), "counting", {}, {}) {}
    GThread& thread() { return m_thread; }
    int cycles() const { return m_nCycles.load(); }
    int lastSecond() const { return m_nLastSecond.load(); }

private:
    int cycle()
    {
        GavrelTime::wait(GavrelTime(1, 0));
        const DeviceTimeFields now = GVDeviceTime::getCurrentTime();
        m_nLastSecond = now.hour * 3600 + now.minute * 60 + now.second;
        ++m_nCycles;
        return 0;
    }

    std::atomic<int> m_nCycles{0};
    std::atomic<int> m_nLastSecond{-1};
    GThread m_thread;
};

class SimulatedClockTest : public ::testing::Test {
protected:
    void TearDown() override { SimulatedClock::stop(); }
};

TEST_F(SimulatedClockTest, EachAdvanceLetsTheWorkerRunExactlyOneCycleAtThatTime)
{
    SimulatedClock::start(23 * 3600 + 59 * 60 + 58);
    CountingWorker worker;
    ASSERT_TRUE(worker.thread().start());
    ASSERT_TRUE(SimulatedClock::awaitWaiting(1, kHangGuard));
    EXPECT_EQ(worker.cycles(), 0);
    for (int i = 1; i <= 5; ++i) {
        SimulatedClock::advanceTo(23 * 3600 + 59 * 60 + 58 + i);
        ASSERT_TRUE(SimulatedClock::awaitWaiting(1, kHangGuard));
        EXPECT_EQ(worker.cycles(), i);
    }
    // The time of day wraps round midnight.
    EXPECT_EQ(worker.lastSecond(), 3);
    EXPECT_EQ(SimulatedClock::secondOfDay(), 3);
    EXPECT_TRUE(worker.thread().stop());
    // As with real waits, the stop cuts the wait short and the cycle it began still ends.
    EXPECT_EQ(worker.cycles(), 6);
    EXPECT_EQ(worker.lastSecond(), 3);
}

TEST_F(SimulatedClockTest, AWorkerThatIsNotThereIsNotCountedAsWaiting)
{
    SimulatedClock::start(0);
    EXPECT_FALSE(SimulatedClock::awaitWaiting(1, kNoWorkerGuard));
    // Waits off a worker thread do not wait for the simulation.
    GavrelTime::wait(GavrelTime(3600, 0));
}

TEST_F(SimulatedClockTest, StoppingTheWorkerOrTheClockEndsItsSimulatedWait)
{
    SimulatedClock::start(0);
    {
        CountingWorker worker;
        ASSERT_TRUE(worker.thread().start());
        ASSERT_TRUE(SimulatedClock::awaitWaiting(1, kHangGuard));
        EXPECT_TRUE(worker.thread().stop()); // would hang if the stop did not reach the wait
        EXPECT_FALSE(worker.thread().isRunning());
    }
    // The stopped worker's wait no longer counts.
    EXPECT_FALSE(SimulatedClock::awaitWaiting(1, kNoWorkerGuard));

    CountingWorker worker;
    ASSERT_TRUE(worker.thread().start());
    ASSERT_TRUE(SimulatedClock::awaitWaiting(1, kHangGuard));
    SimulatedClock::stop();
    EXPECT_FALSE(SimulatedClock::isOn());
    // Off again: the device clock is the real one and the worker waits its real second.
    EXPECT_TRUE(worker.thread().stop());
}

TEST_F(SimulatedClockTest, TheSimulatedTimeComesBeforeAPinnedClock)
{
    GVDeviceTime::pin(12, 30);
    SimulatedClock::start(18 * 3600 + 5);
    DeviceTimeFields now = GVDeviceTime::getCurrentTime();
    EXPECT_EQ(now.hour, 18);
    EXPECT_EQ(now.minute, 0);
    EXPECT_EQ(now.second, 5);
    SimulatedClock::stop();
    now = GVDeviceTime::getCurrentTime();
    EXPECT_EQ(now.hour, 12);
    EXPECT_EQ(now.minute, 30);
    GVDeviceTime::unpin();
}

} // namespace
