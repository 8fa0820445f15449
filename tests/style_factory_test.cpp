// Factory records taken from the styled UI style: order, conversion, placeholders, capacity.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "ISensorController.h"
#include "SensorFile.h"
#include "SimIsp.h"
#include "TestSupport.h"
#include "TiXmlDocumentEx.h"

namespace {

// Feeds style XML to getFctData for one camera and compares the key/value records it yields,
// rendered as "(key,value)" text. The fixture's records() passes a given capacity, checks for a
// write behind it and leaves the console output in printed, so a test can look at the result and
// at reported failures together. Simulated sensor commands are state outside the fixture, so SetUp
// clears them before a test configures its own. The last test calls style2KeyVal directly, because
// only there can the caller choose the starting count.
constexpr int kCameraId = 1;
// Cameras count from 1 and simulated channels from 0, so camera 1 is channel 0.
constexpr int kChannel = kCameraId - 1;
// The capacity test also expects this number literally, in "p_pnKeyValNum(138)", so the two must
// change together.
constexpr u32 kCapacity = 138;
// No style in these tests produces this value, so finding it intact behind the array shows that
// the value there was not overwritten.
constexpr int32_t kSentinel = 0x5a5a5a5a;
constexpr char kAssertTag[] = "[sensor assert]";
constexpr char kCapacityCheck[] =
    "SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)   ~~~Assertion failed.";

std::string shown(const std::vector<KeyVal>& records)
{
    std::ostringstream text;
    for (const KeyVal& kv : records)
        text << "(" << kv.key << "," << kv.value << ")";
    return text.str();
}

// A count of 3 gives ids 1000 to 1002 with values 0 to 2, so a record's key tells its position.
std::string settings(int count)
{
    std::string text = "<page><tab>";
    for (int i = 0; i < count; ++i)
        text += "<s id=\"" + std::to_string(1000 + i) + "\" value=\"" + std::to_string(i) + "\"/>";
    return text + "</tab></page>";
}

class FactoryData : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProcessorAndOffers();
        // With no dynamic commands the records keep the values written in the style.
        simisp::setDynamicCommands(kChannel, {});
    }
    void TearDown() override { resetProcessorAndOffers(); }

    // The factory records of style, from an array of capacity records (checked for writes
    // beyond it); what was printed lands in printed.
    std::vector<KeyVal> records(const std::string& style, bool showWdr = false, u32 capacity = kCapacity)
    {
        // The extra element carries the sentinel, and it keeps array.data() pointing at real
        // storage even for a capacity of 0.
        std::vector<KeyVal> array(capacity + 1, KeyVal{0, kSentinel});
        std::string text = style;
        // A count that getFctData left untouched would fail the capacity comparison below.
        u32 count = UINT32_MAX;
        StdoutCapture capture;
        EXPECT_EQ(SNS_SUCCESS, getFctData(kCameraId, &text[0], array.data(), &count, showWdr, capacity));
        printed = capture.text();
        EXPECT_EQ(kSentinel, array[capacity].value) << "written past the capacity";
        EXPECT_LE(count, capacity);
        // EXPECT_LE does not stop the test, so the minimum keeps a bad count from growing the
        // array.
        array.resize(std::min(count, capacity));
        return array;
    }

    DeviceRoot root;
    std::string printed;
};

// Elements lacking an id or a value give no record, yet their children are still visited: id 5 is
// missing from the result while its child 6 is there. A repeated id is kept, so key 1 appears
// twice.
TEST_F(FactoryData, RecordsFollowDocumentOrderWithNesting)
{
    const std::string style = "<page key=\"p\"><tab key=\"t\">"
                              "<s id=\"1\" value=\"2\"><s id=\"3\" value=\"4\"><item index=\"0\"/></s></s>"
                              "<s id=\"5\"><s id=\"6\" value=\"7\"/></s>"
                              "<s value=\"8\"/>"
                              "<s id=\"1\" value=\"9\"/>"
                              "</tab><tab><s id=\"10\" value=\"11\"/></tab></page>";
    EXPECT_EQ("(1,2)(3,4)(6,7)(1,9)(10,11)", shown(records(style)));
    EXPECT_EQ(std::string::npos, printed.find(kAssertTag)) << printed;
}

// Leading blanks and a sign are accepted and reading stops at the first character that is no
// digit: "0x10" gives 0 and "1e3" gives 1. Text without digits gives 0.
TEST_F(FactoryData, IdAndValueTextsConvertAsDecimalNumbers)
{
    const struct {
        const char* id;
        const char* value;
        KeyVal expected;
    } rows[] = {
        {"12", "34", {12, 34}},
        {" 12", "  -3", {12, -3}},
        {"+7", "+8", {7, 8}},
        {"12ab", "5x5", {12, 5}},
        {"abc", "", {0, 0}},
        {"0x10", "1e3", {0, 1}},
        {"99999999999", "-99999999999", {static_cast<u32>(INT32_MAX), INT32_MIN}}, // saturated
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("id '") + row.id + "' value '" + row.value + "'");
        const auto got = records(std::string("<page><s id=\"") + row.id + "\" value=\"" + row.value + "\"/></page>");
        EXPECT_EQ(shown({row.expected}), shown(got));
    }
}

// With showWdr the record of n 10 goes and takes the nested s 2 with it, while n 11 stays until
// the second flag is set.
TEST_F(FactoryData, PlaceholderRecordsFollowTheFlags)
{
    const std::string style = "<page><s id=\"1\" value=\"1\"/><n id=\"10\" value=\"0\"><s id=\"2\" value=\"2\"/></n>"
                              "<n id=\"11\" value=\"0\"/><s id=\"3\" value=\"3\"/></page>";
    EXPECT_EQ("(1,1)(10,0)(2,2)(11,0)(3,3)", shown(records(style, false)));
    EXPECT_EQ("(1,1)(11,0)(3,3)", shown(records(style, true)));
    // Set last because it is not an argument of records(): the calls above expect 11 to be
    // present.
    setshowBeawayFalg(true);
    EXPECT_EQ("(1,1)(3,3)", shown(records(style, true)));
}

TEST_F(FactoryData, DynamicDefaultsBecomeTheRecords)
{
    simisp::setDynamicCommands(kChannel, {KEY_BRIGHTNESS, KEY_MAX_SHUTTER});
    simisp::setRange(kChannel, KEY_BRIGHTNESS, 60, {60});
    simisp::setRange(kChannel, KEY_MAX_SHUTTER, 6, {4, 6});
    const std::string style = "<page><s id=\"34\" value=\"50\"/><s id=\"49\" value=\"4\"/></page>";
    // The range's 60 replaces the style's 50 for key 34, while key 49 ends as 4 and not as the 6
    // passed to setRange.
    EXPECT_EQ("(34,60)(49,4)", shown(records(style)));
}

TEST_F(FactoryData, StylesWithoutRecordsGiveNone)
{
    for (const char* style : {"<page/>", "<page><tab key=\"t\"><s id=\"1\"/><s value=\"2\"/></tab></page>"}) {
        SCOPED_TRACE(style);
        EXPECT_TRUE(records(style).empty());
        EXPECT_EQ(std::string::npos, printed.find(kAssertTag)) << printed;
    }
    // Text that does not parse is only reported in the output; records() still expects SNS_SUCCESS
    // for it.
    for (const char* style : {"", "<page><s id=\"1\" value=\"1\">", "<a></b>", "text"}) {
        SCOPED_TRACE(style);
        EXPECT_TRUE(records(style).empty());
        EXPECT_NE(std::string::npos, printed.find(kAssertTag)) << printed;
    }
}

TEST_F(FactoryData, MoreRecordsThanTheCapacityStopAtTheCapacityAndAreReported)
{
    const auto got = records(settings(5000));
    ASSERT_EQ(kCapacity, got.size());
    // The first 138 records are kept, so the last key is 1000 + 138 - 1 = 1137.
    EXPECT_EQ(1000u + kCapacity - 1, got.back().key);
    EXPECT_NE(std::string::npos, printed.find(kCapacityCheck)) << printed;
    EXPECT_NE(std::string::npos, printed.find("p_pnKeyValNum(138)")) << printed;

    EXPECT_EQ(kCapacity, records(settings(static_cast<int>(kCapacity))).size());
    EXPECT_EQ(std::string::npos, printed.find(kAssertTag)) << "exactly full is no failure";
    EXPECT_TRUE(records(settings(1), false, 0).empty());
    EXPECT_NE(std::string::npos, printed.find(kCapacityCheck)) << printed;
}

TEST_F(FactoryData, NestingTooDeepForTheParserIsRefusedAndNestingWithinItIsWalked)
{
    const auto nestedRecords = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<s id=\"" + std::to_string(i) + "\" value=\"" + std::to_string(-i) + "\">";
        for (int i = 0; i < depth; ++i)
            text += "</s>";
        return text;
    };
    EXPECT_TRUE(records(nestedRecords(100000)).empty());
    EXPECT_NE(std::string::npos, printed.find("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)")) << printed;

    // 130 levels also fit into the 138 records, so the capacity does not cut this result.
    const auto got = records(nestedRecords(130));
    ASSERT_EQ(130u, got.size());
    for (u32 i = 0; i < got.size(); ++i)
        EXPECT_EQ(shown({{i, -static_cast<int32_t>(i)}}), shown({got[i]}));
}

TEST_F(FactoryData, Style2KeyValAppendsFromTheCountItIsGiven)
{
    TiXmlDocumentEx doc;
    ASSERT_TRUE(doc.LoadMem("<page><s id=\"1\" value=\"2\"/></page>", TIXML_ENCODING_UTF8));
    KeyVal array[3] = {{7, 7}, {8, 8}, {0, 0}};
    // The count is input and output: the new record lands at index 2 and the count becomes 3. A
    // null element adds nothing and still succeeds.
    u32 count = 2;
    EXPECT_EQ(SNS_SUCCESS, style2KeyVal(doc.RootElement(), array, &count, 3));
    EXPECT_EQ(3u, count);
    EXPECT_EQ("(7,7)(8,8)(1,2)", shown({array[0], array[1], array[2]}));
    EXPECT_EQ(SNS_SUCCESS, style2KeyVal(nullptr, array, &count, 3));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(-1, style2KeyVal(doc.RootElement(), array, &count, 3)) << "the array is full";
    EXPECT_EQ(-1, style2KeyVal(doc.RootElement(), array, nullptr, 3));
}

} // namespace
