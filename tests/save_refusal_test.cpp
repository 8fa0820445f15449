// A refused save names the fault of the time window with the window's own times.
#include <string>

#include <gtest/gtest.h>

#include "RunningController.h"
#include "SaveRefusal.h"

namespace {

struct WindowCase {
    const char* pairs; // start hour, start minute, end hour, end minute
    std::string said;
};

} // namespace

TEST(SaveRefusal, TheWindowsFaultWithItsTimesAsFlushRefusesIt)
{
    const WindowCase cases[] = {
        {"(8001,23)(8002,0)(8003,1)(8004,0)", "the time window ends before it starts: 23:00–01:00"},
        {"(8001,10)(8002,30)(8003,10)(8004,30)", "the time window is empty: 10:30–10:30"},
        {"(8001,24)(8002,5)(8003,24)(8004,0)", "the time window starts after 24:00: 24:05"},
        {"(8001,0)(8002,0)(8003,24)(8004,10)", "the time window ends after 24:00: 24:10"},
    };
    RunningController run;
    run.start();
    ISensorController& sensor = run.controller();
    for (const WindowCase& c : cases) {
        ASSERT_EQ(sensor.setParameters(c.pairs, true), SNS_SUCCESS) << c.pairs;
        const int result = sensor.flush();
        ASSERT_NE(result, SNS_SUCCESS) << c.pairs;
        EXPECT_EQ(saveRefusal(sensor, result), c.said) << c.pairs << " flush " << result;
    }
    EXPECT_EQ(saveRefusal(sensor, -1), "the scheme's file could not be written");
    run.stop();
}
