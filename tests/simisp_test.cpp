// Tests of the simulated image-signal processor behind ia_ioctrl_v2.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SimIsp.h"

namespace {

using namespace iacmd;

// Drives the simulated processor through ia_ioctrl_v2 and checks its answers against what the
// simisp controls set up or report. Calls go through call, mostly by way of set and get, and come
// back as a result code, the written data and an entry in the call log. The processor's state is
// shared by the whole process, so the fixture resets it around each test, and a test's later
// checks often build on its earlier calls. The later tests register observers and check which
// changes they are told, on which thread rules, and when they may be removed.
constexpr u32 kPlainCmd = 7;
// The position a reset channel reports, and the lower end at which zooming out stops.
constexpr int32_t kZoomWide = 16384;
// The upper end of the zoom travel. The travel is 31424 - 16384 = 15040, and a sixteenth of it,
// 940, is the step the observer test expects.
constexpr int32_t kZoomTele = 31424;

// The cast lets a test pass a plain number as a command, including one picked only for the test.
int call(int channel, u32 cmd, int opt, void* data) { return ia_ioctrl_v2(channel, static_cast<ia_cmd_e>(cmd), opt, data); }

// The layer gets the address of this function's own copy, so whatever it writes there is lost.
// Tests that look at the word after a call use call directly.
int set(int channel, u32 cmd, int32_t value) { return call(channel, cmd, IA_CMD_OPT_SET, &value); }

// The value read back, or the given marker when the read failed.
int32_t get(int channel, u32 cmd, int32_t onFailure = -12345)
{
    // Starting from the marker means a call that reports success without writing anything also
    // shows up as the marker, not as a stray number.
    int32_t value = onFailure;
    return call(channel, cmd, IA_CMD_OPT_GET, &value) == 0 ? value : onFailure;
}

std::vector<int32_t> itemsOf(const ia_dynamic_params_attr_st& range)
{
    // The count is cut to the array's size because a raw range may claim more items than the
    // record holds; the raw range test uses a count of 1000.
    return std::vector<int32_t>(range.item, range.item + std::min<u32>(range.items_cnt, IA_DYNAMIC_ITEMS_MAX));
}

// The last index is included: indices(17) holds the 18 values 0 to 17. A negative last gives an
// empty list.
std::vector<int32_t> indices(int32_t last)
{
    std::vector<int32_t> values;
    for (int32_t i = 0; i <= last; ++i)
        values.push_back(i);
    return values;
}

// Resetting on both sides keeps each test independent of the order they run in, and TearDown also
// runs after a fatal assertion, so failure rules or ranges do not leak into the next test.
class SimIspTest : public ::testing::Test {
protected:
    void SetUp() override { simisp::reset(); }
    void TearDown() override { simisp::reset(); }
};

TEST_F(SimIspTest, SetThenGetPerChannelAndZeroWhenNeverSet)
{
    EXPECT_EQ(0, set(0, kPlainCmd, -42));
    EXPECT_EQ(-42, get(0, kPlainCmd));
    EXPECT_EQ(0, get(1, kPlainCmd)) << "channels are separate";
    EXPECT_EQ(-42, simisp::value(0, kPlainCmd));
    // The control writes the same store the layer reads, so the value comes back through an
    // ordinary get.
    simisp::setValue(1, kPlainCmd, 9);
    EXPECT_EQ(9, get(1, kPlainCmd));
}

TEST_F(SimIspTest, PowerOnStateAfterReset)
{
    set(0, kPlainCmd, 5);
    simisp::setFrameRate(1, 60);
    simisp::setDayNight(0, 1);
    simisp::setVersionText(0, "other");
    simisp::setRange(0, kMaxShutter, 1, {1});
    // This rule would make the later reads of the command fail and return get's marker, so reading
    // 0 after the reset also shows that the rule is gone.
    simisp::failCommand(simisp::kAnyChannel, kPlainCmd, simisp::kAnyOption, -3);
    simisp::reset();

    // Checked before anything else, because every get below adds an entry to the log.
    EXPECT_TRUE(simisp::calls().empty());
    for (int channel = 0; channel < simisp::kChannels; ++channel) {
        EXPECT_EQ(0, get(channel, kPlainCmd)) << channel;
        EXPECT_EQ(25, get(channel, simisp::kCmdFrameRate)) << channel;
        EXPECT_EQ(0, get(channel, simisp::kCmdDayNight)) << channel;
        EXPECT_EQ(kZoomWide, get(channel, kZoomPosition)) << channel;
        EXPECT_EQ(indices(17), itemsOf(simisp::range(channel, kMaxShutter))) << channel;
    }
    char version[simisp::kVersionBufferSize] = {};
    ASSERT_EQ(0, call(0, simisp::kCmdVersion, IA_CMD_OPT_GET, version));
    EXPECT_STREQ("SIM-ISP V1.0.0 build 2026-12-01", version);
}

TEST_F(SimIspTest, ChannelOutOfRangeFailsChangesNothingAndIsLogged)
{
    for (int channel : {-1, simisp::kChannels, 100}) {
        // The word is 77 for both calls: the set must not store it and the failing get must not
        // overwrite it.
        int32_t value = 77;
        EXPECT_EQ(-1, call(channel, kPlainCmd, IA_CMD_OPT_SET, &value)) << channel;
        EXPECT_EQ(-1, call(channel, kPlainCmd, IA_CMD_OPT_GET, &value)) << channel;
        EXPECT_EQ(77, value) << channel;
    }
    // A bad channel must not be folded onto a real one; if it were, one of these reads would give
    // 77.
    EXPECT_EQ(0, get(0, kPlainCmd));
    EXPECT_EQ(0, get(1, kPlainCmd));
    // The filter drops the three failing gets and leaves one set per channel in loop order, so
    // entry 1 belongs to kChannels, the first number past the valid ones.
    const std::vector<simisp::Call> log = simisp::callsOf(kPlainCmd, IA_CMD_OPT_SET);
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(simisp::kChannels, log[1].channel);
    EXPECT_EQ(-1, log[1].result);
}

TEST_F(SimIspTest, NullDataAndUnknownOptionFail)
{
    EXPECT_EQ(-1, call(0, kPlainCmd, IA_CMD_OPT_SET, nullptr));
    EXPECT_EQ(-1, call(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, nullptr));
    int32_t value = 1;
    EXPECT_EQ(-1, call(0, kPlainCmd, 9, &value));
    // Refused calls are logged too, so all three are here in order.
    ASSERT_EQ(3u, simisp::calls().size());
    EXPECT_EQ(0, simisp::calls()[0].value) << "no data logs 0";
}

TEST_F(SimIspTest, CallLogRecordsEveryCallInOrderWithTheWordAfterIt)
{
    set(0, kPlainCmd, 11);
    get(1, simisp::kCmdFrameRate);
    // A control is not a call of the layer, so it adds nothing to the log and the count below
    // stays at three.
    simisp::failCommand(0, kPlainCmd, IA_CMD_OPT_GET, -8);
    int32_t out = 3;
    call(0, kPlainCmd, IA_CMD_OPT_GET, &out);

    const std::vector<simisp::Call> log = simisp::calls();
    ASSERT_EQ(3u, log.size());
    // The fourth field is the caller's word once the call has ended: the 11 that was set, the 25
    // that was read, and the caller's own 3 where the failing get wrote nothing.
    const simisp::Call expected[] = {
        {0, kPlainCmd, IA_CMD_OPT_SET, 11, 0},
        {1, simisp::kCmdFrameRate, IA_CMD_OPT_GET, 25, 0},
        {0, kPlainCmd, IA_CMD_OPT_GET, 3, -8},
    };
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(expected[i].channel, log[i].channel) << "call " << i;
        EXPECT_EQ(expected[i].cmd, log[i].cmd) << "call " << i;
        EXPECT_EQ(expected[i].opt, log[i].opt) << "call " << i;
        EXPECT_EQ(expected[i].value, log[i].value) << "call " << i;
        EXPECT_EQ(expected[i].result, log[i].result) << "call " << i;
    }
    EXPECT_EQ(2u, simisp::callsOf(kPlainCmd).size());
    EXPECT_EQ(1u, simisp::callsOf(kPlainCmd, IA_CMD_OPT_GET).size());
    simisp::clearCalls();
    EXPECT_TRUE(simisp::calls().empty());
}

TEST_F(SimIspTest, FailureAfterSkipReturnsItsResultAndChangesNothing)
{
    // The last argument lets two matching calls through first. The sets of 1 and 2 on channel 0
    // succeed, the set on channel 1 does not use up the allowance, and the sets of 3 and 4 both
    // fail, so 2 stays stored.
    simisp::failCommand(0, kPlainCmd, IA_CMD_OPT_SET, -5, 2);
    EXPECT_EQ(0, set(0, kPlainCmd, 1));
    EXPECT_EQ(0, set(1, kPlainCmd, 1)) << "the other channel does not count";
    EXPECT_EQ(0, set(0, kPlainCmd, 2));
    EXPECT_EQ(-5, set(0, kPlainCmd, 3));
    EXPECT_EQ(-5, set(0, kPlainCmd, 4));
    EXPECT_EQ(2, get(0, kPlainCmd)) << "gets are not affected and the failed sets stored nothing";

    // This wider rule overlaps the first one. A set on channel 0 matches both and gets -5 from the
    // older rule; a get on channel 1 matches only this one and gets -6.
    simisp::failCommand(simisp::kAnyChannel, kPlainCmd, simisp::kAnyOption, -6);
    EXPECT_EQ(-5, set(0, kPlainCmd, 5)) << "the first rule that matches decides";
    int32_t out = 99;
    EXPECT_EQ(-6, call(1, kPlainCmd, IA_CMD_OPT_GET, &out));
    EXPECT_EQ(99, out) << "a failing get writes nothing";

    simisp::clearFailures();
    EXPECT_EQ(0, set(0, kPlainCmd, 6));
    EXPECT_EQ(6, get(0, kPlainCmd));
}

TEST_F(SimIspTest, FailingRecordQueriesLeaveTheRecordsAlone)
{
    simisp::failCommand(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, -1);
    simisp::failCommand(0, kMaxShutter, IA_CMD_OPT_GET_PARAM_RNAGE, -1);
    // The record starts zeroed, so a count still at 0 after the failure shows that the default
    // list was not copied in.
    ia_dynamic_params_cmds_st list{};
    EXPECT_EQ(-1, call(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    EXPECT_EQ(0u, list.cmd_cnt);
    ia_dynamic_params_attr_st range{};
    EXPECT_EQ(-1, call(0, kMaxShutter, IA_CMD_OPT_GET_PARAM_RNAGE, &range));
    EXPECT_EQ(0u, range.items_cnt);
}

TEST_F(SimIspTest, DynamicCommandListDefaultSetAndClamped)
{
    ia_dynamic_params_cmds_st list{};
    ASSERT_EQ(0, call(1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    ASSERT_EQ(4u, list.cmd_cnt);
    // The size is asserted first because four entries are read from the array. The extra
    // parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::vector<u32>{49, 50, 82, 1537}), std::vector<u32>(list.cmd_list, list.cmd_list + 4));

    // Twenty commands, 1000 to 1019, are four more than the record holds. The first 16 are kept,
    // so the last slot holds 1000 + 15 = 1015.
    std::vector<u32> many;
    for (u32 cmd = 1000; cmd < 1020; ++cmd)
        many.push_back(cmd);
    simisp::setDynamicCommands(1, many);
    ASSERT_EQ(0, call(1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    EXPECT_EQ(static_cast<u32>(IA_DYNAMIC_CMDS_MAX), list.cmd_cnt) << "the record holds 16";
    EXPECT_EQ(1015u, list.cmd_list[15]);
}

TEST_F(SimIspTest, RawCommandListIsCopiedAsItIs)
{
    ia_dynamic_params_cmds_st raw{};
    // The count is deliberately larger than the array. A raw list is handed out byte for byte,
    // without the clamping that setDynamicCommands gets, so callers can be tested against a bad
    // count.
    raw.cmd_cnt = 40;
    raw.cmd_list[0] = kMaxShutter;
    raw.cmd_list[15] = 1234;
    simisp::setRawCommandList(0, raw);
    ia_dynamic_params_cmds_st list{};
    ASSERT_EQ(0, call(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    EXPECT_EQ(0, std::memcmp(&raw, &list, sizeof(raw)));

    simisp::setDynamicCommands(0, {kIrisPosition});
    ASSERT_EQ(0, call(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    EXPECT_EQ(1u, list.cmd_cnt) << "a new list replaces the raw one";
}

TEST_F(SimIspTest, ShutterRangesFollowTheFrameRate)
{
    // Faster rates lose the highest indices: at 25 fps the items run from 0 to 17, at 30 to 16,
    // and from 50 upward to 14. The default moves down as well, from 6 to 5 to 4.
    const struct {
        int fps;
        int32_t last;
        int32_t defaultIndex;
    } rows[] = {{15, 17, 6}, {25, 17, 6}, {30, 16, 5}, {50, 14, 4}, {60, 14, 4}, {120, 14, 4}};
    for (const auto& row : rows) {
        // The rate is set through the layer and nothing is reset between rows, so each row also
        // shows that the range follows the current rate and not the one before.
        ASSERT_EQ(0, set(0, simisp::kCmdFrameRate, row.fps)) << row.fps;
        for (u32 cmd : {kMaxShutter, kFixShutter}) {
            ia_dynamic_params_attr_st range{};
            ASSERT_EQ(0, call(0, cmd, IA_CMD_OPT_GET_PARAM_RNAGE, &range)) << row.fps << " fps, cmd " << cmd;
            EXPECT_EQ(0, range.attr_type);
            EXPECT_EQ(row.defaultIndex, range.default_value) << row.fps << " fps, cmd " << cmd;
            EXPECT_EQ(indices(row.last), itemsOf(range)) << row.fps << " fps, cmd " << cmd;
        }
        EXPECT_EQ(indices(17), itemsOf(simisp::range(1, kMaxShutter))) << "channel 1 stays at 25 fps";
    }
}

TEST_F(SimIspTest, IrisAndNearLimitOfferAFewValues)
{
    for (u32 cmd : {kIrisPosition, kAfNearLimit}) {
        ia_dynamic_params_attr_st range{};
        ASSERT_EQ(0, call(0, cmd, IA_CMD_OPT_GET_PARAM_RNAGE, &range)) << cmd;
        ASSERT_GE(range.items_cnt, 3u) << cmd;
        const std::vector<int32_t> items = itemsOf(range);
        // The default has to be one of the offered items; a default outside the list would be
        // refused when set.
        EXPECT_NE(items.end(), std::find(items.begin(), items.end(), range.default_value)) << cmd;
        const ia_dynamic_params_attr_st reported = simisp::range(0, cmd);
        EXPECT_EQ(0, std::memcmp(&range, &reported, sizeof(range))) << "the control reports what the layer does, cmd " << cmd;
    }
}

TEST_F(SimIspTest, SetOutsideTheReportedRangeFailsAndKeepsTheValue)
{
    // Each row first stores an accepted value, so there is something known to keep, and then tries
    // one outside the range. The rows cover both sides: 18 is just above the shutter's 17, -1 just
    // below 0, 4 below the near limit's values and 99 above them.
    const struct {
        u32 cmd;
        int32_t kept;
        int32_t refused;
    } rows[] = {{kMaxShutter, 17, 18}, {kFixShutter, 0, -1}, {kAfNearLimit, 5, 4}, {kAfNearLimit, 10, 99}};
    for (const auto& row : rows) {
        ASSERT_EQ(0, set(0, row.cmd, row.kept)) << row.cmd;
        EXPECT_EQ(-1, set(0, row.cmd, row.refused)) << row.cmd << " = " << row.refused;
        EXPECT_EQ(row.kept, get(0, row.cmd)) << row.cmd;
    }
    // At 60 fps the last shutter index is 14, so 15, which was allowed at 25 fps, is now the first
    // one refused.
    ASSERT_EQ(0, set(0, simisp::kCmdFrameRate, 60));
    EXPECT_EQ(-1, set(0, kMaxShutter, 15)) << "the slow shutters go at 60 fps";
    // The items leave a gap on purpose: 2 lies between 1 and 3 but is not listed, so the check is
    // on membership and not on lowest and highest.
    simisp::setRange(0, kPlainCmd, 1, {1, 3});
    EXPECT_EQ(-1, set(0, kPlainCmd, 2)) << "a fixed range is kept too";
    EXPECT_EQ(0, set(0, kPlainCmd, 3));
    EXPECT_EQ(0, set(0, kIrisPosition, 25600)) << "the iris command also carries motor positions";
    EXPECT_EQ(0, set(0, 8, 999)) << "a command without a range takes any value";
}

TEST_F(SimIspTest, RangeOfACommandThatIsNotDynamicFails)
{
    ia_dynamic_params_attr_st range{};
    EXPECT_EQ(-1, call(0, kPlainCmd, IA_CMD_OPT_GET_PARAM_RNAGE, &range));
    // The new list replaces the default one, so the shutter loses its range along with its place
    // in the list, while the iris keeps answering.
    simisp::setDynamicCommands(0, {kIrisPosition});
    EXPECT_EQ(-1, call(0, kMaxShutter, IA_CMD_OPT_GET_PARAM_RNAGE, &range)) << "no longer dynamic";
    EXPECT_EQ(0u, simisp::range(0, kMaxShutter).items_cnt);
    EXPECT_EQ(0, call(0, kIrisPosition, IA_CMD_OPT_GET_PARAM_RNAGE, &range));
}

TEST_F(SimIspTest, FixedAndRawRangesReplaceTheRule)
{
    // A fixed range takes the place of the frame-rate rule for this one command and channel; its
    // items need not be consecutive.
    simisp::setRange(0, kMaxShutter, 2, {0, 2, 10});
    ia_dynamic_params_attr_st range{};
    ASSERT_EQ(0, call(0, kMaxShutter, IA_CMD_OPT_GET_PARAM_RNAGE, &range));
    EXPECT_EQ(2, range.default_value);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 10}), itemsOf(range));
    EXPECT_EQ(indices(17), itemsOf(simisp::range(0, kFixShutter))) << "the other shutter keeps its rule";

    ia_dynamic_params_attr_st raw{};
    raw.attr_type = 3;
    raw.default_value = -7;
    raw.items_cnt = 1000;
    raw.item[63] = 63;
    // This command is not in the dynamic list and its range query normally fails. A raw range
    // makes it answer, and the record comes back unaltered, with its count of 1000 and its
    // negative default.
    simisp::setRawRange(0, kPlainCmd, raw);
    ASSERT_EQ(0, call(0, kPlainCmd, IA_CMD_OPT_GET_PARAM_RNAGE, &range));
    EXPECT_EQ(0, std::memcmp(&raw, &range, sizeof(raw)));
}

TEST_F(SimIspTest, CorrectionMovesToTheNearestAllowedValueTiesToTheLower)
{
    // The items are given in falling order so that a tie must be settled by value and not by place
    // in the list. 1 is equally far from 0 and 2 and becomes 0; 6 is 4 away from both 2 and 10 and
    // becomes 2; 7 is nearer to 10. The INT32_MIN row matters because its distance to any of these
    // items does not fit in an int32_t.
    simisp::setRange(0, kMaxShutter, 2, {10, 2, 0});
    const struct {
        int32_t value;
        int32_t corrected;
    } rows[] = {{-5, 0}, {0, 0}, {1, 0}, {3, 2}, {6, 2}, {7, 10}, {100, 10}, {INT32_MIN, 0}, {INT32_MAX, 10}};
    for (const auto& row : rows) {
        int32_t value = row.value;
        ASSERT_EQ(0, call(0, kMaxShutter, IA_CMD_OPT_CORRECT_PARAM, &value)) << row.value;
        EXPECT_EQ(row.corrected, value) << row.value;
    }
    int32_t value = 12345;
    EXPECT_EQ(0, call(0, kPlainCmd, IA_CMD_OPT_CORRECT_PARAM, &value));
    EXPECT_EQ(12345, value) << "a command without range is left alone";
    value = 12345;
    // The fixed range above covers only kMaxShutter. This shutter still follows the 25 fps rule,
    // whose highest index, 17, is nearest to 12345.
    EXPECT_EQ(0, call(0, kFixShutter, IA_CMD_OPT_CORRECT_PARAM, &value));
    EXPECT_EQ(17, value) << "the frame-rate rule corrects too";
}

TEST_F(SimIspTest, CorrectionReadsNoFurtherThanTheRecordHolds)
{
    ia_dynamic_params_attr_st raw{};
    // The count claims far more items than the array has. The real items climb from 100, so for
    // 1000 the nearest is the last real one; reading on past the array could turn up a closer
    // number.
    raw.items_cnt = 5000;
    for (int i = 0; i < IA_DYNAMIC_ITEMS_MAX; ++i)
        raw.item[i] = 100 + i;
    simisp::setRawRange(0, kPlainCmd, raw);
    int32_t value = 1000;
    ASSERT_EQ(0, call(0, kPlainCmd, IA_CMD_OPT_CORRECT_PARAM, &value));
    EXPECT_EQ(100 + IA_DYNAMIC_ITEMS_MAX - 1, value);
}

TEST_F(SimIspTest, ExecStatusIsZeroUntilSet)
{
    // Starts at a value other than 0, so the check proves that the layer wrote the status.
    int32_t status = 5;
    ASSERT_EQ(0, call(0, kPlainCmd, IA_CMD_OPT_GET_EXEC_STATUS, &status));
    EXPECT_EQ(0, status);
    simisp::setExecStatus(0, kPlainCmd, 3);
    ASSERT_EQ(0, call(0, kPlainCmd, IA_CMD_OPT_GET_EXEC_STATUS, &status));
    EXPECT_EQ(3, status);
    ASSERT_EQ(0, call(1, kPlainCmd, IA_CMD_OPT_GET_EXEC_STATUS, &status));
    EXPECT_EQ(0, status);
}

TEST_F(SimIspTest, VersionTextIsCutAtTheBufferAndTerminatedOnlyWhenThereIsRoom)
{
    // The extra 14 bytes lie behind the space the layer may fill and show whether it wrote too
    // far.
    constexpr size_t kGuardedSize = simisp::kVersionBufferSize + 14;
    // The rows step across the limit: a text one byte shorter than the buffer still gets its
    // terminator, one of exactly the buffer's size fills it without one, and a longer one is cut
    // to the same size. Callers therefore cannot count on a terminated string.
    const struct {
        std::string text;
        size_t written; // bytes of the text that arrive
        bool terminated;
    } rows[] = {
        {"V2", 2, true},
        {std::string(simisp::kVersionBufferSize - 1, 'a'), simisp::kVersionBufferSize - 1, true},
        {std::string(simisp::kVersionBufferSize, 'b'), simisp::kVersionBufferSize, false},
        {std::string(60, 'c'), simisp::kVersionBufferSize, false},
    };
    for (const auto& row : rows) {
        simisp::setVersionText(0, row.text);
        char buffer[kGuardedSize];
        std::memset(buffer, 'X', sizeof(buffer));
        ASSERT_EQ(0, call(0, simisp::kCmdVersion, IA_CMD_OPT_GET, buffer)) << row.text;
        // The whole buffer is predicted: the text that fits, a zero byte if one is due, then the
        // untouched X filler. Comparing by length and not as a C string makes the zero byte and
        // the filler count.
        std::string expected = row.text.substr(0, row.written);
        if (row.terminated)
            expected += '\0';
        expected.resize(kGuardedSize, 'X'); // nothing written past the text
        EXPECT_EQ(expected, std::string(buffer, sizeof(buffer))) << row.text;
    }
}

TEST_F(SimIspTest, SensorCheckStoresTheRequestAndAnswersInTheFourthWord)
{
    sensor_check_st request{1, 2, 3, 0};
    ASSERT_EQ(0, call(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_SET, &request));
    simisp::setSensorCheckAnswer(0, 42);
    // The first three words differ from the stored request's 1, 2, 3, so finding 7, 8, 9
    // afterwards shows that the get writes the fourth word only.
    sensor_check_st reply{7, 8, 9, 0};
    ASSERT_EQ(0, call(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, &reply));
    EXPECT_EQ(42, reply.answer);
    EXPECT_EQ(7, reply.a);
    EXPECT_EQ(8, reply.b);
    EXPECT_EQ(9, reply.c);
    // For a record the log keeps its first word, here the 1 of the request.
    EXPECT_EQ(1, simisp::callsOf(IA_CMD_SENSOR_CHECK, IA_CMD_OPT_SET).at(0).value);
}

TEST_F(SimIspTest, DayNightRecordsAreStoredUnderTheirOwnCommands)
{
    // Any of the three commands accepts the whole record, and its fields are spread in order over
    // 145, 146 and 154. The reset before each round makes sure the values read come from the
    // command under test.
    for (u32 cmd : {145u, 146u, 154u}) {
        simisp::reset();
        dn_thr_st thresholds{30, 60, 2};
        ASSERT_EQ(0, call(1, cmd, IA_CMD_OPT_SET, &thresholds)) << cmd;
        EXPECT_EQ(30, get(1, 145)) << cmd;
        EXPECT_EQ(60, get(1, 146)) << cmd;
        EXPECT_EQ(2, get(1, 154)) << cmd;
        EXPECT_EQ(0, get(0, 145)) << cmd;
    }
    // The same holds for the four time fields, which land in order under 149 to 152 whichever of
    // those commands carries them.
    for (u32 cmd : {149u, 150u, 151u, 152u}) {
        simisp::reset();
        dn_time_st times{18, 30, 6, 15};
        ASSERT_EQ(0, call(0, cmd, IA_CMD_OPT_SET, &times)) << cmd;
        EXPECT_EQ(18, get(0, 149)) << cmd;
        EXPECT_EQ(30, get(0, 150)) << cmd;
        EXPECT_EQ(6, get(0, 151)) << cmd;
        EXPECT_EQ(15, get(0, 152)) << cmd;
    }
    simisp::setDayNight(1, 1);
    EXPECT_EQ(1, get(1, simisp::kCmdDayNight));
    EXPECT_EQ(0, get(0, simisp::kCmdDayNight));
}

TEST_F(SimIspTest, ZoomAndFocusStepWithinTheirTravel)
{
    EXPECT_EQ(0, set(0, kZoomOut, 1));
    EXPECT_EQ(kZoomWide, get(0, kZoomPosition)) << "clamped at the wide end";
    EXPECT_EQ(0, set(0, kZoomIn, 1));
    // The step is measured and not written as a number, so this test holds for any positive step
    // size that fits the travel.
    const int32_t step = get(0, kZoomPosition) - kZoomWide;
    EXPECT_GT(step, 0);
    // One short of the end, so that a full step would overshoot and has to be cut. The step back
    // afterwards is a full one, counted from the end itself.
    EXPECT_EQ(0, set(0, kZoomPosition, kZoomTele - 1));
    EXPECT_EQ(0, set(0, kZoomIn, 1));
    EXPECT_EQ(kZoomTele, get(0, kZoomPosition)) << "clamped at the tele end";
    EXPECT_EQ(0, set(0, kZoomOut, 1));
    EXPECT_EQ(kZoomTele - step, get(0, kZoomPosition));
    EXPECT_EQ(kZoomWide, get(1, kZoomPosition)) << "channel 1 did not move";

    const int32_t focus = get(0, kFocusPosition);
    EXPECT_EQ(0, set(0, kFocusFar, 1));
    const int32_t farther = get(0, kFocusPosition);
    EXPECT_GT(farther, focus);
    // One step far and one near must cancel out exactly, which works because the starting focus is
    // not at an end.
    EXPECT_EQ(0, set(0, kFocusNear, 1));
    EXPECT_EQ(focus, get(0, kFocusPosition));
    EXPECT_EQ(0, set(0, kFocusPosition, 0));
    EXPECT_EQ(0, set(0, kFocusNear, 1));
    EXPECT_EQ(0, get(0, kFocusPosition)) << "clamped at the nearest end";
}

TEST_F(SimIspTest, ObserverSeesEachCallAndMayCallTheLayer)
{
    std::vector<simisp::Call> seen;
    simisp::setObserver([&seen](const simisp::Call& c) {
        // Recorded before the nested get, so the outer call comes first in the list. The nested
        // call has another command and so does not set off a further one.
        seen.push_back(c);
        if (c.cmd == kPlainCmd)
            get(0, simisp::kCmdFrameRate); // would deadlock if called under the layer's lock
    });
    set(0, kPlainCmd, 4);
    // Removes the observer while seen is still alive, as the lambda refers to it. The second set
    // is then logged but not seen: two calls seen, three in the log.
    simisp::setObserver(nullptr);
    set(0, kPlainCmd, 5);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(kPlainCmd, seen[0].cmd);
    EXPECT_EQ(4, seen[0].value);
    EXPECT_EQ(simisp::kCmdFrameRate, seen[1].cmd) << "the observer's own call";
    EXPECT_EQ(3u, simisp::calls().size());
}

TEST_F(SimIspTest, ConcurrentCallersAreAllServedAndLogged)
{
    constexpr int kThreads = 4;
    constexpr int kCallsEach = 200;
    std::vector<std::thread> callers;
    // The threads only count their failures; the main thread checks the total after joining them.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([t, &failures] {
            for (int i = 0; i < kCallsEach; ++i) {
                // Each thread has a command of its own, 7 to 10, so the value read back must be
                // the one it has just written, even where threads share a channel.
                if (set(t % simisp::kChannels, kPlainCmd + static_cast<u32>(t), i) != 0 ||
                    get(t % simisp::kChannels, kPlainCmd + static_cast<u32>(t)) != i)
                    ++failures;
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(0, failures.load());
    // Each round is one set and one get: 4 threads x 200 rounds x 2 = 1600 entries, none lost.
    EXPECT_EQ(static_cast<size_t>(kThreads * kCallsEach * 2), simisp::calls().size());
}

} // namespace

namespace {

// Records the changes told to it while it is registered.
class ChangeLog {
public:
    // The observer holds this object's address, so a ChangeLog must stay where it was built and
    // not be copied. m_id is declared last and so initialised last, which means the list and the
    // extra callback exist before the first change can arrive.
    explicit ChangeLog(std::function<void(const simisp::Change&)> also = {})
        : m_also(std::move(also)), m_id(simisp::addObserver({{}, [this](const simisp::Change& change) {
                                        m_changes.push_back(change);
                                        if (m_also)
                                            m_also(change);
                                    }}))
    {
    }
    // Has to run before the members go away, since a later change would otherwise reach a
    // destroyed list.
    ~ChangeLog() { simisp::removeObserver(m_id); }

    const std::vector<simisp::Change>& changes() const { return m_changes; }

private:
    std::function<void(const simisp::Change&)> m_also;
    std::vector<simisp::Change> m_changes;
    simisp::ObserverId m_id;
};

// Gives channel:command=value, so command 7 set to 4 on channel 1 reads "1:7=4".
std::string changeText(const simisp::Change& change)
{
    return std::to_string(change.channel) + ":" + std::to_string(change.cmd) + "=" + std::to_string(change.value);
}

std::vector<std::string> textsOf(const std::vector<simisp::Change>& changes)
{
    std::vector<std::string> texts;
    for (const simisp::Change& change : changes)
        texts.push_back(changeText(change));
    return texts;
}

} // namespace

TEST_F(SimIspTest, ObserversAreToldEachChangedValueAndNothingElse)
{
    const dn_time_st times{19, 30, 6, 0};
    // The cases run in order on one processor without a reset between them: "the same value again"
    // is only a repeat because the case before it stored the 4.
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> told;
    } cases[] = {
        {"a new value", [] { set(1, kPlainCmd, 4); }, {"1:7=4"}},
        {"the same value again", [] { set(1, kPlainCmd, 4); }, {}},
        {"a read", [] { get(1, kPlainCmd); }, {}},
        {"a refused value", [] { set(0, kMaxShutter, 99); }, {}},
        {"a failing call", [] {
             // The rule is cleared within the case so that it cannot affect the ones that follow.
             simisp::failCommand(0, kPlainCmd, IA_CMD_OPT_SET, -5);
             set(0, kPlainCmd, 9);
             simisp::clearFailures();
         }, {}},
        {"a lens step", [] { set(0, kZoomIn, 1); }, {"0:1568=" + std::to_string(kZoomWide + (kZoomTele - kZoomWide) / 16)}},
        {"a lens step at its end", [] {
             set(0, kFocusNear, 1);
             // The first step near does move the lens, to 1984, and is told. Only after it is
             // placed at 0 does the next step change nothing and stay silent.
             simisp::setValue(0, kFocusPosition, 0);
             set(0, kFocusNear, 1);
         },
         {"0:1552=1984", "0:1552=0"}},
        {"a record, one field new", [&times] {
             dn_time_st record = times;
             call(0, 149, IA_CMD_OPT_SET, &record);
             // The first call tells all four fields, even the 0 under 152, which a read would have
             // given anyway: storing a first value counts as a change. The second call tells only
             // this field.
             record.n2d_min = 15;
             call(0, 149, IA_CMD_OPT_SET, &record);
         }, {"0:149=19", "0:150=30", "0:151=6", "0:152=0", "0:152=15"}},
        {"the controls", [] {
             simisp::setFrameRate(1, 30);
             simisp::setDayNight(0, 1);
             simisp::setDayNight(0, 1);
         },
         {"1:2464=30", "0:153=1"}},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, registered before the action, so it holds that case's changes
        // alone.
        const ChangeLog log;
        c.act();
        EXPECT_EQ(c.told, textsOf(log.changes())) << c.what;
    }
}

TEST_F(SimIspTest, TheHeldVersionMovesOnWithEveryChangeOfItsChannelOnly)
{
    const simisp::HeldState before = simisp::heldState(0);
    const uint64_t other = simisp::heldVersion(1);
    set(0, kPlainCmd, 4);
    EXPECT_EQ(4, simisp::heldState(0).values.at(kPlainCmd));
    const uint64_t changed = simisp::heldVersion(0);
    EXPECT_NE(before.version, changed);
    set(0, kPlainCmd, 4);
    get(0, kPlainCmd);
    EXPECT_EQ(changed, simisp::heldVersion(0)) << "nothing changed";
    EXPECT_EQ(other, simisp::heldVersion(1));
    // The reset puts the old values back but still moves the version on, so a reader that compares
    // versions cannot mistake the state after a reset for one it has already seen.
    simisp::reset();
    EXPECT_EQ(before.values, simisp::heldState(0).values);
    EXPECT_NE(before.version, simisp::heldVersion(0)) << "a version never comes back";
    EXPECT_NE(changed, simisp::heldVersion(0));
    // A channel out of range has version 0.
    EXPECT_EQ(0u, simisp::heldVersion(simisp::kChannels));
}

// Called outside the processor's lock: an observer that calls back into the processor, from the
// layer's call or from a control, and removes itself, neither deadlocks nor is called again.
TEST_F(SimIspTest, AnObserverMayCallTheProcessorAndRemoveItself)
{
    std::vector<int32_t> readBack;
    // Captured by reference, because the id is known only once addObserver has returned, while the
    // lambda needs it later to remove itself.
    simisp::ObserverId id = 0;
    id = simisp::addObserver({{}, [&](const simisp::Change& change) {
                                  readBack.push_back(get(change.channel, change.cmd));
                                  // The echo is itself a change, so the observer is told again,
                                  // for channel 1. That second round stores the value channel 1
                                  // already has, which is no change, and the chain ends there.
                                  simisp::setValue(1, kPlainCmd, change.value);
                                  if (change.value == 2)
                                      simisp::removeObserver(id);
                              }});
    set(0, kPlainCmd, 1);
    simisp::setValue(0, kPlainCmd, 2);
    set(0, kPlainCmd, 3);
    // The set of 1 gives the reads 1 and 1, and the control's 2 gives 2 and 2. By then the
    // observer is removed, so the 3 is neither read nor echoed and channel 1 stays at 2.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 2}), readBack) << "each change, then its echo on channel 1";
    EXPECT_EQ(3, simisp::value(0, kPlainCmd));
    EXPECT_EQ(2, simisp::value(1, kPlainCmd));
}

// A removal from another thread returns only once a delivery under way has ended.
TEST_F(SimIspTest, RemovingAnObserverWaitsForItsDeliveryToEnd)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    bool ended = false;
    const simisp::ObserverId id = simisp::addObserver({{}, [&](const simisp::Change&) {
                                                           std::unique_lock<std::mutex> lock(mutex);
                                                           inside = true;
                                                           changed.notify_all();
                                                           // Waiting lets go of the mutex, so the main thread
                                                           // can look at the flags while the delivery is held
                                                           // open here.
                                                           changed.wait(lock, [&] { return release; });
                                                           ended = true;
                                                       }});
    std::thread setter([] { set(0, kPlainCmd, 1); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The remover may start only once the observer is known to be running; otherwise the
        // removal could come first and there would be no delivery to wait for.
        changed.wait(lock, [&] { return inside; });
    }
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        simisp::removeObserver(id);
        removed = true;
    });
    // The processor itself is free meanwhile.
    EXPECT_EQ(1, get(0, kPlainCmd));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The observer cannot finish before release is set, so a removal that has already returned
        // would not have waited for it.
        EXPECT_FALSE(removed);
        release = true;
        changed.notify_all();
    }
    // Both threads are joined before ended is read: it is a plain bool written on the setter's
    // thread, and the join is what makes reading it here without the mutex well defined.
    remover.join();
    setter.join();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(removed);
}
