// Reading named fields of the module's detail text, as a number and as a text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SensorFile.h"

namespace {

// Runs the two field readers over small detail texts and compares the return code and the output
// with a table. The same rows serve the text reader and the number reader, so both must agree on
// where a field begins and when it is absent. Outputs are filled with known values before each
// call, which makes an unwanted write visible.
constexpr int kAbsent = -1;
// Room for the nine characters that are copied at most, and a closing zero.
constexpr size_t kValueBuffer = 10;
constexpr u32 kUntouched = 777;

// In rows with kAbsent the text stays empty and the number stays kUntouched, because a failed read
// must leave its output alone. Success does not promise a number: abc is found and reads as 0.
struct Row {
    const char* detail;
    const char* name;
    int result;
    const char* text; // what getDetailFieldToStr gives
    u32 number; // what getDetailFieldTou32 gives
};

const Row kRows[] = {
    {"(isInfrared=1)(max_scheme=2)", "max_scheme", SNS_SUCCESS, "2", 2},
    {"(isInfrared=1)(max_scheme=2)", "isInfrared", SNS_SUCCESS, "1", 1},
    {"(lens=)", "lens", SNS_SUCCESS, "", 0},
    {"(max_scheme=2", "max_scheme", kAbsent, "", kUntouched}, // no ")" after the "="
    {"(max_scheme)", "max_scheme", kAbsent, "", kUntouched}, // no "=" after the name
    {"(lens=1)", "iris", kAbsent, "", kUntouched},
    {"", "lens", kAbsent, "", kUntouched},
    {"(old_max_scheme=7)(max_scheme=2)", "max_scheme", SNS_SUCCESS, "7", 7}, // first occurrence wins
    {"(max_scheme)(lens=3)", "max_scheme", SNS_SUCCESS, "3", 3}, // the next "=" is taken
    {"(n= -12)", "n", SNS_SUCCESS, " -12", static_cast<u32>(-12)},
    {"(n=+5)", "n", SNS_SUCCESS, "+5", 5},
    {"(n=12ab)", "n", SNS_SUCCESS, "12ab", 12},
    {"(n=abc)", "n", SNS_SUCCESS, "abc", 0},
    {"(n=123456789)", "n", SNS_SUCCESS, "123456789", 123456789},
    {"(n=1234567890123)", "n", SNS_SUCCESS, "123456789", 123456789}, // cut to nine characters
    {"(sensorType=IMX327)(lens=1)", "sensorType", SNS_SUCCESS, "IMX327", 0},
};

TEST(DetailField, ReadsFieldsAsTextAndAsNumber)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string("detail ") + row.detail + " name " + row.name);
        // Zeroed because the reader adds no terminator; the comparison as a C string relies on
        // these zeros.
        char text[kValueBuffer] = {0};
        EXPECT_EQ(row.result, getDetailFieldToStr(row.detail, row.name, text));
        EXPECT_STREQ(row.text, text);
        u32 number = kUntouched;
        EXPECT_EQ(row.result, getDetailFieldTou32(row.detail, row.name, &number));
        EXPECT_EQ(row.number, number);
    }
}

TEST(DetailField, TextIsCopiedWithoutTerminatorAndNeverPastNineCharacters)
{
    const struct {
        const char* detail;
        size_t written;
    } rows[] = {{"(n=abc)", 3}, {"(n=abcdefghijklmnop)", 9}, {"(n=)", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.detail);
        // Twice the usual size, so that a write past the ninth character lands in the buffer and
        // is seen as a lost # mark.
        char buffer[2 * kValueBuffer];
        std::memset(buffer, '#', sizeof(buffer));
        ASSERT_EQ(SNS_SUCCESS, getDetailFieldToStr(row.detail, "n", buffer));
        for (size_t i = row.written; i < sizeof(buffer); ++i)
            EXPECT_EQ('#', buffer[i]) << "byte " << i << " was written";
        // Adding 3 skips the opening "(n=" and leads to the value.
        EXPECT_EQ(std::string(row.detail + 3, row.written), std::string(buffer, row.written));
    }
}

TEST(DetailField, MissingArgumentsCountAsAbsent)
{
    char text[kValueBuffer] = {0};
    u32 number = kUntouched;
    EXPECT_EQ(kAbsent, getDetailFieldToStr(nullptr, "n", text));
    EXPECT_EQ(kAbsent, getDetailFieldToStr("(n=1)", nullptr, text));
    EXPECT_EQ(kAbsent, getDetailFieldToStr("(n=1)", "n", nullptr));
    EXPECT_EQ(kAbsent, getDetailFieldTou32(nullptr, "n", &number));
    EXPECT_EQ(kAbsent, getDetailFieldTou32("(n=1)", "n", nullptr));
    // Both outputs were passed in calls where another argument was null, and must not have been
    // touched.
    EXPECT_STREQ("", text);
    EXPECT_EQ(kUntouched, number);
}

} // namespace
