// Diagnostics: the assertion switch of the control file ends the process on a failed check.
#include <gtest/gtest.h>

#include "SensorDebug.h"
#include "TestSupport.h"

namespace {

// The assertion failure names the expression "bRet", the source, the line and the signature.
const char kAssertionReport[] = "unit\\.cpp:42: bool fn\\(int\\): Assertion `bRet' failed";

class DiagnosticsDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static bool failCheck() { return snsFailedCheck("unit.cpp", "fn", "bool fn(int)", 42, "a == b", nullptr); }

    DeviceRoot m_root;
};

TEST_F(DiagnosticsDeathTest, SwitchOnEndsTheProcess)
{
    m_root.setDebugSign("6\n1\n");
    EXPECT_DEATH(failCheck(), kAssertionReport);
}

TEST_F(DiagnosticsDeathTest, SwitchOnEndsTheProcessEvenWhenNothingIsWritten)
{
    m_root.setDebugSign("-1\n1\n");
    EXPECT_DEATH(failCheck(), kAssertionReport);
}

TEST_F(DiagnosticsDeathTest, SwitchOffLetsTheCallerGoOn)
{
    const char* const signs[] = {"6\n0\n", "6\n", "abc\nxyz\n"};
    for (const char* sign : signs) {
        m_root.setDebugSign(sign);
        StdoutCapture quiet;
        EXPECT_FALSE(failCheck()) << "control file \"" << sign << "\"";
    }
    m_root.removeDebugSign();
    StdoutCapture quiet;
    EXPECT_FALSE(failCheck()) << "no control file";
}

} // namespace
