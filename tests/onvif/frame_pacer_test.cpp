// The stream's pacing on made-up time points: frames due one period apart from the start, early
// calls wait for the due time, only a stream more than a frame late starts anew, and a new rate
// sets the frames after it apart by its period.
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

// A frame rate set while the stream runs: from the frame after the change the frames are the new
// period apart; setting the rate it has changes nothing.
TEST(FramePacerTest, ANewRateSetsTheFollowingFramesApart)
{
    constexpr int kNewRate = 10;
    constexpr milliseconds kNewPeriod(1000 / kNewRate);
    FramePacer pacer(kRate);
    pacer.nextDue(kStart);
    pacer.sent();
    pacer.setRate(kRate);
    EXPECT_EQ(pacer.nextDue(kStart), kStart + kPeriod);
    pacer.sent();
    const Clock::time_point changed = kStart + kPeriod * 2;
    pacer.setRate(kNewRate);
    EXPECT_EQ(pacer.rate(), kNewRate);
    EXPECT_EQ(pacer.nextDue(changed), changed);
    pacer.sent();
    EXPECT_EQ(pacer.nextDue(changed), changed + kNewPeriod);
    pacer.sent();
    EXPECT_EQ(pacer.nextDue(changed + kNewPeriod), changed + kNewPeriod * 2);
}

} // namespace
