// Tests of the per-scheme parameter cache, the sameness test and the id list.
#include <gtest/gtest.h>

#include "ManualController.h"
#include "SensorControllerProbe.h"

using Probe = SensorControllerProbe;

namespace {

// Checks the arrays in which the controller keeps one value per key and scheme, and the comparison
// built on them that decides whether a record needs applying. Writes and reads go through
// setKeyValToCache and getKeyValFromCache, whose negative results tell a refused scheme from a
// missing key. isKeyValSame reads the current scheme, or the one being left while the switching
// flag is set. The last tests cover parseSensorParameter, which splits a parenthesised id list and
// needs no scheme arrays.
constexpr u32 kSchemes = 4;
constexpr u32 kFactory = kSchemes;
// The index a current scheme of -1 turns into when passed as unsigned: 4294967295, far above any
// array.
constexpr u32 kNoScheme = static_cast<u32>(-1);

// Key 34 stands twice: only its first record counts.
const std::vector<KeyVal> kRecords = {{8000, 0}, {34, 50}, {2337, 60}, {34, 99}};

class Cache : public ::testing::Test {
protected:
    ManualController m_manual{kRecords, kSchemes, 0};
    ISensorController& c = m_manual.controller();
};

} // namespace

TEST_F(Cache, WritesTheFirstRecordOfTheKeyInOneScheme)
{
    EXPECT_EQ(c.setKeyValToCache(2, 34, 77, false), 1);
    const std::vector<KeyVal> scheme2 = m_manual.scheme(2);
    // Records 1 and 3 both hold key 34. The search stops at the first, so 77 lands in record 1 and
    // the 99 stays.
    EXPECT_EQ(scheme2[1].value, 77);
    EXPECT_EQ(scheme2[3].value, 99) << "the second record of the key is left alone";
    for (u32 s : {0u, 1u, 3u, kFactory})
        EXPECT_EQ(m_manual.value(s, 34), 50) << "scheme " << s;
    u32 v = 0;
    EXPECT_EQ(c.getKeyValFromCache(2, 34, v), 1);
    EXPECT_EQ(v, 77u);
}

TEST_F(Cache, SchemeIndexRules)
{
    struct Case {
        u32 scheme;
        bool force;
        int setResult;
        int getResult;
    };
    // The rows share one controller, so their order counts: the refused factory write comes before
    // the forced one.
    const Case cases[] = {
        {0, false, 1, 1},
        {kSchemes - 1, false, 1, 1},
        {kFactory, false, -2, 1}, // the factory array is read, written only by force
        {kFactory, true, 1, 1},
        {kFactory + 1, false, -2, -1},
        {kFactory + 1, true, -2, -1}, // no array there to force
        {kNoScheme, false, -2, -1},
        {kNoScheme, true, -2, -1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE("scheme " + std::to_string(static_cast<int>(row.scheme)) + (row.force ? " forced" : ""));
        // The value shows which write got through. For scheme 4 the unforced write offers 104 and
        // the forced one 204, so finding 204 at the end proves that only the second was stored.
        const int32_t written = static_cast<int32_t>(row.scheme) + (row.force ? 200 : 100);
        EXPECT_EQ(c.setKeyValToCache(row.scheme, 34, static_cast<u32>(written), row.force), row.setResult);
        u32 v = 4242;
        EXPECT_EQ(c.getKeyValFromCache(row.scheme, 34, v), row.getResult);
        // The unforced factory row fits neither branch: its write is refused but its read
        // succeeds, giving the old value.
        if (row.setResult >= 0) {
            EXPECT_EQ(v, static_cast<u32>(written));
        } else if (row.getResult < 0) {
            EXPECT_EQ(v, 4242u) << "a refused read leaves the value";
        }
    }
    EXPECT_EQ(m_manual.value(kFactory, 34), 200 + static_cast<int32_t>(kFactory))
        << "only the forced write reached the factory array";
}

TEST_F(Cache, MissingKeyIsMinusOneAndLeavesTheValue)
{
    EXPECT_EQ(c.setKeyValToCache(1, 5000, 1, false), -1);
    // Force lifts only the scheme check; it does not add a record for an unknown key.
    EXPECT_EQ(c.setKeyValToCache(1, 5000, 1, true), -1);
    u32 v = 4242;
    EXPECT_EQ(c.getKeyValFromCache(1, 5000, v), -1);
    EXPECT_EQ(v, 4242u);
}

TEST_F(Cache, InvalidSchemeReadIsReported)
{
    m_manual.root().setDebugSign("6\n0\n");
    u32 v = 0;
    StdoutCapture capture;
    c.getKeyValFromCache(kFactory + 1, 34, v);
    EXPECT_NE(capture.text().find("can not find val, invalid sheme(5) \n"), std::string::npos);
}

TEST(CacheWithoutArrays, NothingIsStoredOrFound)
{
    DeviceRoot root;
    ISensorController c;
    // With a count of 4, index 0 is in range, so only the absent arrays can cause the refusals
    // below. A write reports that as -2, a read as -1.
    Probe::sysConf(c).nSchemeSum = kSchemes; // as if init had read the count but built nothing
    u32 v = 4242;
    EXPECT_EQ(c.setKeyValToCache(0, 34, 1, false), -2);
    EXPECT_EQ(c.setKeyValToCache(0, 34, 1, true), -2);
    EXPECT_EQ(c.getKeyValFromCache(0, 34, v), -1);
    EXPECT_EQ(v, 4242u);
    EXPECT_FALSE(c.isKeyValSame({34, 0}));
}

TEST_F(Cache, SamenessComparesWithTheCurrentScheme)
{
    m_manual.setValue(1, 34, 51);
    EXPECT_TRUE(c.isKeyValSame({34, 50}));
    EXPECT_FALSE(c.isKeyValSame({34, 99})) << "only the first record of the key counts";
    // 51 is what scheme 1 holds; a match in a scheme that is not current does not count.
    EXPECT_FALSE(c.isKeyValSame({34, 51}));
    EXPECT_FALSE(c.isKeyValSame({5000, 0})) << "a key the scheme lacks is never the same";

    // With no current scheme nothing compares as equal, so no record would be skipped.
    Probe::curScheme(c) = -1;
    for (const KeyVal& record : kRecords)
        EXPECT_FALSE(c.isKeyValSame(record)) << "before the first switch, key " << record.key;
}

TEST_F(Cache, SamenessDuringASwitchComparesWithTheSchemeLeft)
{
    m_manual.setValue(1, 34, 51);
    Probe::lastScheme(c) = 1;
    Probe::curScheme(c) = 2;
    // The flag moves the comparison to scheme 1, which holds 51. Once it is cleared, scheme 2 with
    // its 50 counts again.
    Probe::setFlags(c, ISensorController::switching_flag);
    EXPECT_TRUE(c.isKeyValSame({34, 51}));
    EXPECT_FALSE(c.isKeyValSame({34, 50}));
    Probe::clearFlags(c, ISensorController::switching_flag);
    EXPECT_TRUE(c.isKeyValSame({34, 50}));
}

TEST(IdList, ParsesOnlyOneFlatParenthesisedList)
{
    struct Case {
        std::string text;
        bool ok;
        std::vector<std::string> items;
    };
    // The text must start with the only opening bracket, end with the only closing one and have
    // something in between. The pieces are not checked to be numbers, and refused text adds no
    // items.
    const Case cases[] = {
        {"(34,2337)", true, {"34", "2337"}},
        {"(34)", true, {"34"}},
        {"(x)", true, {"x"}},
        {"(34,,2)", true, {"34", "", "2"}}, // empty pieces pass on as the host splits them
        {"", false, {}},
        {"()", false, {}},
        {"(", false, {}},
        {"(34", false, {}},
        {"34,2337)", false, {}},
        {" (34)", false, {}},
        {"(34) ", false, {}},
        {"(34,2337)x", false, {}},
        {"((34))", false, {}},
        {"(34)(35)", false, {}},
    };
    DeviceRoot root;
    ISensorController c;
    for (const Case& row : cases) {
        // Fresh for each row, because the parser adds to the vector without emptying it.
        std::vector<std::string> items;
        EXPECT_EQ(c.parseSensorParameter(row.text, items), row.ok) << "text \"" << row.text << "\"";
        EXPECT_EQ(items, row.items) << "text \"" << row.text << "\"";
    }
}

TEST(IdList, AppendsToWhatTheCallerHolds)
{
    DeviceRoot root;
    ISensorController c;
    std::vector<std::string> items = {"old"};
    EXPECT_TRUE(c.parseSensorParameter("(1,2)", items));
    EXPECT_EQ(items, (std::vector<std::string>{"old", "1", "2"}));
}
