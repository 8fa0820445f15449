// The stream's pacing on made-up time points: frames due one period apart from the start, early
// calls wait for the due time, and only a stream more than a frame late starts anew.
#include <gtest/gtest.h>

#include "FramePacer.h"

namespace {

using rtsp::FramePacer;
using Clock = FramePacer::Clock;
using std::chrono::milliseconds;

constexpr int kRate = 25;
constexpr milliseconds kPeriod(1000 / kRate);
const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);

TEST(FramePacerTest, FirstFrameIsDueAtOnce)
{
    FramePacer pacer(kRate);
    EXPECT_EQ(pacer.nextDue(kStart), kStart);
}

// Asked early, on time or slightly late, the next frame is due where the rate puts it.
TEST(FramePacerTest, LaterFramesAreDueOnePeriodApart)
{
    const struct {
        const char* when;
        milliseconds after; // after the start, when the next frame is asked for
    } kCases[] = {{"at once", milliseconds(0)}, {"early", milliseconds(10)}, {"on time", kPeriod},
                  {"late by less than a frame", kPeriod + kPeriod / 2}};
    for (const auto& c : kCases) {
        FramePacer pacer(kRate);
        pacer.nextDue(kStart);
        pacer.sent();
        EXPECT_EQ(pacer.nextDue(kStart + c.after), kStart + kPeriod) << c.when;
    }
}

TEST(FramePacerTest, TheRateHoldsOverManyFrames)
{
    constexpr int kFrames = 100;
    FramePacer pacer(kRate);
    for (int i = 0; i < kFrames; ++i) {
        // Each frame asked for a little after the one before was due.
        const Clock::time_point due = pacer.nextDue(kStart + kPeriod * i + milliseconds(1));
        EXPECT_EQ(due, kStart + milliseconds(1) + kPeriod * i) << "frame " << i;
        pacer.sent();
    }
}

TEST(FramePacerTest, AStreamMoreThanAFrameBehindStartsAnew)
{
    FramePacer pacer(kRate);
    pacer.nextDue(kStart);
    pacer.sent();
    const Clock::time_point stalled = kStart + kPeriod * 5;
    EXPECT_EQ(pacer.nextDue(stalled), stalled);
    pacer.sent();
    EXPECT_EQ(pacer.nextDue(stalled), stalled + kPeriod);
}

} // namespace
