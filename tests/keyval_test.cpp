// Pair text in both directions, and the correction of dynamic parameters by the layer.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <vector>

#include "SensorKeyVal.h"
#include "SimIsp.h"
#include "TestSupport.h"

namespace {

// The text cases pass through parsed(), which gives keyval_str2st a bounded array and cuts it to
// the reported count, and both sides are then compared as the text shown() makes of them. The
// correction cases share a fixture that clears the simulated processor before and after each test,
// because its command list, ranges and recorded calls outlive a single test. They set up the list
// and ranges first, then run keyval_correct, and judge it by three things: the array, the console
// text and the calls the processor recorded.
constexpr u32 kRoom = 16;
constexpr int kChannel = 0;

// Lets the capacity test compare whole records with == inside ASSERT_TRUE and EXPECT_TRUE. The
// other tests compare the text from shown() instead, which names the differing pairs on failure.
bool operator==(const KeyVal& a, const KeyVal& b) { return a.key == b.key && a.value == b.value; }

std::string shown(const std::vector<KeyVal>& records)
{
    std::ostringstream text;
    for (const KeyVal& kv : records)
        text << "(" << kv.key << "," << kv.value << ")";
    return text.str();
}

std::vector<KeyVal> parsed(const std::string& text, u32 capacity = kRoom)
{
    std::vector<KeyVal> out(capacity);
    // Starts above the capacities used here, so a parser that never stores a count fails the bound
    // check instead of passing for an empty result.
    u32 count = UINT32_MAX;
    keyval_str2st(text, out.data(), &count, capacity);
    EXPECT_LE(count, capacity) << "text: " << text;
    // Drops the zero-filled records past the count; left in, they would show up as extra (0,0)
    // pairs in the comparison.
    out.resize(count);
    return out;
}

TEST(KeyValText, PairTextEdgeCases)
{
    // The key is read as a signed number and its bits are kept unsigned, so "-5" becomes key
    // 4294967291.
    constexpr u32 kMinusFive = static_cast<u32>(-5);
    struct Row {
        std::string text;
        std::vector<KeyVal> expected;
    };
    // The rows pin one rule above all: a number that cannot be read keeps its last value, starting
    // from zero. In "(1,2)(5)" the second pair sets the key to 5 and leaves the value at 2, giving
    // (5,2), while "(5)" alone gives (5,0). Reading a pair also stops at the first unexpected
    // character, so "(12ab,3)" gives key 12 and never reaches the 3.
    const Row rows[] = {
        {"", {}},
        {"(1,2)", {{1, 2}}},
        {"(1,2)(3,4)", {{1, 2}, {3, 4}}},
        {"(1,2)(3,4", {{1, 2}}}, // the second pair lacks its ")"
        {"(1,2", {}},
        {"(7,8)(", {{7, 8}}}, // "(" as the last character ends the text
        {"(34,60))(", {{34, 60}}}, // even after a stray ")"
        {")(1,2)", {{0, 0}, {1, 2}}}, // a stray ")" first reads as an empty pair
        {"(1,2))(3,4)", {{1, 2}, {1, 2}, {3, 4}}},
        {"(1,2)x)y(3,4)", {{1, 2}, {3, 4}, {3, 4}}}, // ")" far before "(": the rest is read
        {"(5)", {{5, 0}}}, // a single number keeps the value from before
        {"(1,2)(5)", {{1, 2}, {5, 2}}},
        {"(1,2)()(a,b)", {{1, 2}, {1, 2}, {1, 2}}},
        {"  (1,2) , (3,4) tail", {{1, 2}, {3, 4}}},
        {"( 1, 2)", {{1, 2}}}, // blanks before a number are skipped
        {"(1 ,2)", {{1, 0}}}, // but not before the comma
        {"(+3,+4)", {{3, 4}}},
        {"(-5,-7)", {{kMinusFive, -7}}},
        {"(-,3)", {{0, 0}}},
        {"(12ab,3)", {{12, 0}}},
        {"(-2147483648,2147483647)", {{0x80000000u, INT32_MAX}}},
        // Numbers outside 32 bits saturate.
        {"(2147483648,-2147483649)", {{0x7fffffffu, INT32_MIN}}},
        {"(99999999999999999999999,-99999999999999999999999)", {{0x7fffffffu, INT32_MIN}}},
        {"(4294967396,5)", {{0x7fffffffu, 5}}}, // never wraps around to key 100
    };
    for (const Row& row : rows)
        EXPECT_EQ(shown(parsed(row.text)), shown(row.expected)) << "text: \"" << row.text << "\"";
}

TEST(KeyValText, ReadingStopsAtTheCapacity)
{
    // Five times as many pairs as there is room for, so the parser has to stop because of the
    // capacity and not because the text ends.
    constexpr u32 kPairs = 5000;
    constexpr u32 kCapacity = 1000;
    std::string text;
    for (u32 i = 0; i < kPairs; ++i)
        text += "(" + std::to_string(i) + "," + std::to_string(i * 2) + ")";
    // No pair of the text can look like this record, as its keys end at 4999. It sits at index
    // 1000, one past the capacity, where a single write too many would replace it.
    const KeyVal guard{0xdeadbeef, 0x5a5a5a5a};
    std::vector<KeyVal> out(kCapacity + 1, guard);
    u32 count = 0;
    keyval_str2st(text, out.data(), &count, kCapacity);
    ASSERT_EQ(count, kCapacity);
    for (u32 i = 0; i < kCapacity; ++i)
        ASSERT_TRUE(out[i] == (KeyVal{i, static_cast<int32_t>(i * 2)})) << "record " << i;
    EXPECT_TRUE(out[kCapacity] == guard) << "nothing is written past the capacity";

    out.assign(1, guard);
    // A stale count of 7 shows that capacity zero still stores a count of 0, although the text
    // holds a valid pair.
    count = 7;
    keyval_str2st("(1,2)", out.data(), &count, 0);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(out[0] == guard);
}

TEST(KeyValText, WritesPairsBackToBackAndAppends)
{
    // Keys are written as signed numbers: 0xffffffff comes out as -1 and 0x80000000 as
    // -2147483648. The reader turns them back into the same bits.
    std::vector<KeyVal> records = {{8000, 0}, {0xffffffffu, -1}, {0x80000000u, INT32_MAX}, {7, INT32_MIN}};
    std::string out = "head";
    // A count of zero must leave the string as it was, even though the array holds records.
    keyval_st2str(out, records.data(), 0);
    EXPECT_EQ(out, "head");
    keyval_st2str(out, records.data(), static_cast<u32>(records.size()));
    EXPECT_EQ(out, "head(8000,0)(-1,-1)(-2147483648,2147483647)(7,-2147483648)");
}

TEST(KeyValText, RoundTripGivesTheSameRecords)
{
    std::vector<KeyVal> records;
    const int32_t values[] = {0, 1, -1, 42, -42, INT32_MAX, INT32_MIN, 1000000};
    u32 key = 0;
    for (int32_t value : values) {
        records.push_back({key, value});
        // Unsigned overflow wraps by definition, so this is well defined. The second key is
        // 0x9e3779b9, above INT32_MAX, and is therefore written as a negative number that must
        // read back to the same bits.
        key = key * 7919 + 0x9e3779b9u; // keys across the whole unsigned range
    }
    std::string text;
    keyval_st2str(text, records.data(), static_cast<u32>(records.size()));
    EXPECT_EQ(shown(parsed(text)), shown(records)) << "text: " << text;
}

// Holds a device root for the debug level and resets the simulated processor on both sides of a
// test, so that a list or a planned failure cannot reach the next one.
class KeyValCorrection : public ::testing::Test {
protected:
    void SetUp() override { simisp::reset(); }
    void TearDown() override { simisp::reset(); }

    // Runs the correction at a level that shows the debug output, and returns the console.
    std::string correct(std::vector<KeyVal>& records)
    {
        // The level has to be set before the correction runs, since the tests look for its debug
        // text. The capture starts after that and must still be alive when its text is read.
        m_root.setDebugSign("6\n0\n");
        StdoutCapture capture;
        EXPECT_EQ(keyval_correct(kChannel, records.data(), static_cast<u32>(records.size())), SNS_SUCCESS);
        return capture.text();
    }

    static size_t countOf(const std::string& text, const std::string& piece)
    {
        size_t count = 0;
        // Searching resumes one character past each hit, so overlapping hits count too: "aa" is
        // found twice in "aaa".
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++count;
        return count;
    }

    DeviceRoot m_root;
};

TEST_F(KeyValCorrection, LayerCorrectsOnlyTheFirstRecordOfEachDynamicKey)
{
    simisp::setDynamicCommands(kChannel, {300, 301});
    simisp::setRange(kChannel, 300, 10, {10, 20, 30});
    simisp::setRange(kChannel, 301, 1, {1, 2, 3});
    // Value 24 moves to 20, the nearest of 10, 20 and 30. Key 5 is not in the list and stays, and
    // so does the second record of key 300.
    std::vector<KeyVal> records = {{5, 99}, {300, 24}, {301, 2}, {300, 24}};
    const std::string out = correct(records);
    EXPECT_EQ(shown(records), shown({{5, 99}, {300, 20}, {301, 2}, {300, 24}}));
    EXPECT_NE(out.find("before correct: (300,24)\n\e[0m\e[0m\e[0mafter correct: (300,20)\n\e[0m"), std::string::npos)
        << out;
    // An accepted value shows the same pair before and after.
    EXPECT_NE(out.find("before correct: (301,2)\n\e[0m\e[0m\e[0mafter correct: (301,2)\n\e[0m"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Assertion failed"), std::string::npos) << out;
    // One call for key 300 shows that its second record was never sent, not merely that it came
    // back unchanged.
    EXPECT_EQ(simisp::callsOf(300, IA_CMD_OPT_CORRECT_PARAM).size(), 1u);
}

TEST_F(KeyValCorrection, NoDynamicCommandLeavesTheArray)
{
    simisp::setDynamicCommands(kChannel, {});
    std::vector<KeyVal> records = {{49, 1000}, {50, -3}};
    const std::string out = correct(records);
    EXPECT_EQ(shown(records), shown({{49, 1000}, {50, -3}}));
    EXPECT_EQ(out, "");
}

TEST_F(KeyValCorrection, ListedCommandWithoutRecordIsReportedAndSkipped)
{
    // The command without a record comes first, so the corrected value of 300 proves that the pass
    // went on after the report.
    simisp::setDynamicCommands(kChannel, {777, 300});
    simisp::setRange(kChannel, 300, 10, {10, 20});
    std::vector<KeyVal> records = {{300, 0}};
    const std::string out = correct(records);
    EXPECT_EQ(countOf(out, "-1 != index   ~~~Assertion failed.\n"), 1u) << out;
    EXPECT_TRUE(simisp::callsOf(777, IA_CMD_OPT_CORRECT_PARAM).empty());
    EXPECT_EQ(records[0].value, 10);
}

TEST_F(KeyValCorrection, NullArrayIsReportedAndEndsThePass)
{
    m_root.setDebugSign("6\n0\n");
    StdoutCapture capture;
    // The count of 3 must not lead to a read through the null pointer. The pass ends before the
    // list is even queried, hence no recorded calls, yet the result is still success.
    EXPECT_EQ(keyval_correct(kChannel, nullptr, 3), SNS_SUCCESS);
    EXPECT_NE(capture.text().find("NULL != p_pKeyval   ~~~Assertion failed.\n"), std::string::npos) << capture.text();
    EXPECT_TRUE(simisp::calls().empty());
}

TEST_F(KeyValCorrection, FailedListQueryCorrectsNothing)
{
    simisp::failCommand(kChannel, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, -5);
    std::vector<KeyVal> records = {{49, 1000}};
    const std::string out = correct(records);
    // The expected text spells out the checked expression, so rewording that expression in
    // keyval_correct means changing this string as well.
    EXPECT_NE(out.find("SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
                       "(void*)(&dnaCmdList))   ~~~Assertion failed.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(records[0].value, 1000);
}

TEST_F(KeyValCorrection, FailedCorrectionIsReportedAndThePassGoesOn)
{
    simisp::setDynamicCommands(kChannel, {300, 301});
    simisp::setRange(kChannel, 301, 1, {1, 2, 3});
    // Only the first of two listed commands fails: its 55 stays as it was, while 301 still goes
    // from 9 to 3, the nearest value in its range.
    simisp::failCommand(kChannel, 300, IA_CMD_OPT_CORRECT_PARAM, -1);
    std::vector<KeyVal> records = {{300, 55}, {301, 9}};
    const std::string out = correct(records);
    EXPECT_NE(out.find("SNS_SUCCESS == ia_ioctrl_v2(p_nChannel_id, (ia_cmd_e)p_pKeyval[index].key, "
                       "IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value)   ~~~Assertion failed.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(shown(records), shown({{300, 55}, {301, 3}}));
}

TEST_F(KeyValCorrection, CountAboveTheListRoomIsCutToSixteen)
{
    ia_dynamic_params_cmds_st list{};
    // The list claims 40 commands but has room for 16, filled with keys 400 to 415. Each key
    // accepts only 0, so its record must go from 5 to 0 exactly once.
    list.cmd_cnt = 40;
    std::vector<KeyVal> records;
    for (u32 i = 0; i < IA_DYNAMIC_CMDS_MAX; ++i) {
        list.cmd_list[i] = 400 + i;
        simisp::setRange(kChannel, 400 + i, 0, {0});
        records.push_back({400 + i, 5});
    }
    simisp::setRawCommandList(kChannel, list);
    const std::string out = correct(records);
    // Past the list there is no command: reading on would report records that are not there,
    // or correct some twice.
    EXPECT_EQ(countOf(out, "before correct: "), static_cast<size_t>(IA_DYNAMIC_CMDS_MAX)) << out;
    EXPECT_EQ(countOf(out, "-1 != index"), 0u) << out;
    EXPECT_EQ(simisp::callsOf(IA_CMD_DYNAMIC_PARAMS_CMDS_GET).size(), 1u);
    size_t corrections = 0;
    for (const simisp::Call& call : simisp::calls())
        corrections += call.opt == IA_CMD_OPT_CORRECT_PARAM ? 1 : 0;
    EXPECT_EQ(corrections, static_cast<size_t>(IA_DYNAMIC_CMDS_MAX));
    for (const KeyVal& kv : records)
        EXPECT_EQ(kv.value, 0) << "key " << kv.key;
}

} // namespace
