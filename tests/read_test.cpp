// Reading parameters: the cache-first rule, id lists, the whole scheme, ranges and sensor checks.
#include <gtest/gtest.h>

#include "RunningController.h"

namespace {

constexpr int kChannel = 0;
// The current scheme has no entry for this key, so getParameter has to ask the layer for it. The
// number also stands as plain text in the expected message and in the id lists below, and has to
// change together with them.
constexpr int kNotInScheme = 5000;
// SensorCheck hands this code back unchanged, so it must differ from -1, the result of a request
// that is refused before anything is sent.
constexpr int kLayerFailure = -3;

class Read : public ::testing::Test {
protected:
    void SetUp() override { m_objRun.start(); }

    ISensorController& c() { return m_objRun.controller(); }

    RunningController m_objRun;
};

// The scheme holds 50 and the layer 99, so the value read shows which of the two answered. The
// call log is cleared after the controller has started, so that the check for no calls covers this
// one read.
TEST_F(Read, CurrentSchemeAnswersBeforeTheLayer)
{
    simisp::setValue(kChannel, KEY_BRIGHTNESS, 99);
    simisp::clearCalls();
    int v = 0;
    EXPECT_TRUE(c().getParameter(KEY_BRIGHTNESS, v));
    EXPECT_EQ(v, 50);
    EXPECT_TRUE(simisp::callsOf(KEY_BRIGHTNESS).empty());
    EXPECT_EQ(m_objRun.value(0, KEY_BRIGHTNESS), 50);
}

// One read sends exactly one get command. When the layer fails it, getParameter returns false and
// prints both the condition that failed and a message naming the key.
TEST_F(Read, KeyOutsideTheSchemeIsReadFromTheLayer)
{
    simisp::setValue(kChannel, kNotInScheme, 7);
    int v = 0;
    EXPECT_TRUE(c().getParameter(kNotInScheme, v));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(simisp::callsOf(kNotInScheme, IA_CMD_OPT_GET).size(), 1u);

    simisp::failCommand(kChannel, kNotInScheme, IA_CMD_OPT_GET, kLayerFailure);
    StdoutCapture out;
    EXPECT_FALSE(c().getParameter(kNotInScheme, v));
    const std::string text = out.text();
    EXPECT_NE(text.find("SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)"), std::string::npos) << text;
    EXPECT_NE(text.find("get key(5000) val from 2a err"), std::string::npos) << text;
}

// A key that names one of these commands is refused before the layer is called, because an answer
// longer than an int would be written past the caller's variable. The 123 in v shows that a
// refused read leaves the output alone.
TEST_F(Read, KeysNamingRecordCommandsAreNeverAskedWithRoomForOneValue)
{
    // The layer answers these with a command list, a sensor-check record or a 50-byte text.
    const int recordCommands[] = {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_SENSOR_CHECK, 2496};
    for (int key : recordCommands) {
        simisp::clearCalls();
        int v = 123;
        EXPECT_FALSE(c().getParameter(key, v)) << key;
        EXPECT_EQ(v, 123) << key;
        EXPECT_TRUE(simisp::callsOf(static_cast<u32>(key)).empty()) << key;
    }
    // Inside a list, such keys are left out without failing the call: of the four ids only 34
    // yields a pair.
    std::string out;
    EXPECT_TRUE(c().getParameters("(4112,34,2816,2496)", out));
    EXPECT_EQ(out, "(34,50)");
}

// With no scheme to answer, these five keys give success and -1. As v starts at 0, the -1 must
// have been written by the call.
TEST(ReadWithoutScheme, InfraredKeysAreUnsetWithoutAskingTheLayer)
{
    RunningController run; // no init: there is no current scheme
    ISensorController controller;
    const int infrared[] = {KEY_IR_SWITCH, KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_MEDIUM,
                            KEY_IR_MANUAL_STRG_FAR};
    for (int key : infrared) {
        int v = 0;
        EXPECT_TRUE(controller.getParameter(key, v)) << key;
        EXPECT_EQ(v, -1) << key;
    }
    EXPECT_TRUE(simisp::calls().empty());

    // Not every infrared key is treated this way: this one goes to the layer and brings back its
    // 33.
    simisp::setValue(kChannel, KEY_IR_AUTO_STRG_NEAR, 33);
    int v = 0;
    EXPECT_TRUE(controller.getParameter(KEY_IR_AUTO_STRG_NEAR, v));
    EXPECT_EQ(v, 33);
}

// Key 5000 fails in the layer and is dropped wherever it stands in the list, while the call still
// succeeds. The last row shows how loosely numbers are read: a leading space, a plus sign and a
// trailing letter do no harm. The pairs replace the old text, whereas getAllParameters appends to
// it.
TEST_F(Read, IdListGivesThePairsOfTheReadableKeys)
{
    simisp::failCommand(kChannel, kNotInScheme, IA_CMD_OPT_GET, kLayerFailure);
    struct Row {
        const char* ids;
        const char* pairs;
    };
    const Row rows[] = {
        {"(34)", "(34,50)"},
        {"(34,2337)", "(34,50)(2337,50)"},
        {"(34,5000)", "(34,50)"},
        {"(5000,34)", "(34,50)"},
        {"( 34,+2337x)", "(34,50)(2337,50)"},
    };
    for (const Row& row : rows) {
        std::string out = "old";
        EXPECT_TRUE(c().getParameters(row.ids, out)) << row.ids;
        EXPECT_EQ(out, row.pairs) << row.ids;
    }
}

// A list needs one opening bracket at its start, one closing bracket at its end and something
// between them. A refused list leaves the output as it was and is quoted unchanged in the message.
TEST_F(Read, RefusedIdListIsReportedAndGivesNothing)
{
    const char* refused[] = {"", "34,2337", "(34,2337", "()", "(34)x", "((34))", "34)"};
    for (const char* ids : refused) {
        std::string out = "old";
        StdoutCapture capture;
        EXPECT_FALSE(c().getParameters(ids, out)) << ids;
        const std::string text = capture.text();
        EXPECT_EQ(out, "old") << ids;
        EXPECT_NE(text.find(std::string("getParameters fail p_strIds = ") + ids + " \n"), std::string::npos)
            << ids << ": " << text;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the file name.
        EXPECT_EQ(text.rfind("ISensorController.cpp", 0), 0u) << ids << ": " << text;
    }
}

// Reading everything also writes: the 30 put into scheme 1 is brought down to the limit of 17 in
// the scheme itself, then in the text, and after a flush in the scheme file.
TEST_F(Read, AllParametersAreCorrectedInTheCurrentSchemeAndAppended)
{
    ASSERT_TRUE(c().setParamScheme(1));
    m_objRun.setValue(1, KEY_MAX_SHUTTER, 30); // the layer allows 0..17 at 25 fps
    std::string out = "old";

    EXPECT_TRUE(c().getAllParameters(out));

    EXPECT_EQ(m_objRun.value(1, KEY_MAX_SHUTTER), 17);
    std::string expected = "old";
    // Taken after the call, so the expected text is built from the corrected values.
    const std::vector<KeyVal> scheme = m_objRun.scheme(1);
    keyval_st2str(expected, const_cast<KeyVal*>(scheme.data()), static_cast<u32>(scheme.size()));
    EXPECT_EQ(out, expected);
    EXPECT_NE(out.find("(49,17)"), std::string::npos);
    ASSERT_EQ(c().flush(), SNS_SUCCESS);
    EXPECT_EQ(m_objRun.schemeFileBytes(1), keyValBytes(scheme));
}

// A current scheme of -1 stands for no scheme chosen yet. The call then succeeds and adds nothing.
TEST_F(Read, AllParametersBeforeAnySwitchAppendNothing)
{
    m_objRun.locked([&] { SensorControllerProbe::curScheme(c()) = -1; });
    std::string out = "old";
    EXPECT_TRUE(c().getAllParameters(out));
    EXPECT_EQ(out, "old");
}

// The values are separated by spaces but follow the existing text directly, so "x" becomes "x1 2
// 4". The default goes out separately through def.
TEST_F(Read, RangeTextListsTheAllowedValues)
{
    simisp::setRange(kChannel, KEY_MAX_SHUTTER, 2, {1, 2, 4});
    std::string range = "x";
    int def = -1;
    EXPECT_TRUE(c().getSensorParamRange(KEY_MAX_SHUTTER, def, range));
    EXPECT_EQ(def, 2);
    EXPECT_EQ(range, "x1 2 4");
}

// Two conditions must both hold. KEY_BRIGHTNESS is reported as dynamic and has a range, yet is
// refused for its key. The other two keys get a range elsewhere in these tests, but are refused
// here because the layer's list lacks them.
TEST_F(Read, RangeOnlyForTheListedRangeKeys)
{
    simisp::setDynamicCommands(kChannel, {KEY_BRIGHTNESS, KEY_MAX_SHUTTER});
    simisp::setRange(kChannel, KEY_BRIGHTNESS, 1, {1, 2});
    const int refused[] = {KEY_BRIGHTNESS, KEY_FIX_SHUTTER, KEY_IRIS_POSITION};
    for (int cmd : refused) {
        std::string range = "x";
        int def = -1;
        EXPECT_FALSE(c().getSensorParamRange(cmd, def, range)) << cmd;
        EXPECT_EQ(range, "x") << cmd;
        EXPECT_EQ(def, -1) << cmd;
    }
}

// With attr_type 1 the call succeeds but takes over neither the items nor the default of 9. The
// zero attr_type in the next test is read as a list of values.
TEST_F(Read, RangeWithUnlistedValuesChangesNothing)
{
    ia_dynamic_params_attr_st raw{};
    raw.attr_type = 1;
    raw.default_value = 9;
    raw.items_cnt = 2;
    simisp::setRawRange(kChannel, KEY_FIX_SHUTTER, raw);
    std::string range = "x";
    int def = -1;
    EXPECT_TRUE(c().getSensorParamRange(KEY_FIX_SHUTTER, def, range));
    EXPECT_EQ(range, "x");
    EXPECT_EQ(def, -1);
}

// Both counts claim 1000 entries, more than the arrays hold. They are cut to the array size rather
// than refused.
TEST_F(Read, RangeCountsBeyondTheRecordsAreCut)
{
    ia_dynamic_params_cmds_st list{};
    list.cmd_cnt = 1000;
    for (u32 i = 0; i < IA_DYNAMIC_CMDS_MAX; ++i)
        list.cmd_list[i] = 1;
    // The key sits in the last slot, so it is found only if the search covers the whole array and
    // does not stop one short.
    list.cmd_list[IA_DYNAMIC_CMDS_MAX - 1] = KEY_IRIS_POSITION;
    simisp::setRawCommandList(kChannel, list);
    ia_dynamic_params_attr_st raw{};
    raw.items_cnt = 1000;
    for (u32 i = 0; i < IA_DYNAMIC_ITEMS_MAX; ++i)
        raw.item[i] = 7;
    simisp::setRawRange(kChannel, KEY_IRIS_POSITION, raw);

    std::string range;
    int def = -1;
    EXPECT_TRUE(c().getSensorParamRange(KEY_IRIS_POSITION, def, range));
    std::string expected = "7";
    for (u32 i = 1; i < IA_DYNAMIC_ITEMS_MAX; ++i)
        expected += " 7";
    EXPECT_EQ(range, expected);
}

// While the lock is on, the call still returns true and sets def to 0, but adds no values to the
// text.
TEST_F(Read, RangeHeldBackByTheLensLockIsEmpty)
{
    SensorZoomFocusParam lock;
    lock.setLockZoomFocusEnable(true);
    c().setSensorZoomFocusParam(lock);
    std::string range = "x";
    int def = -1;
    EXPECT_TRUE(c().getSensorParamRange(KEY_AUTO_FOCUS_NEAR_LIMIT, def, range));
    EXPECT_EQ(def, 0);
    EXPECT_EQ(range, "x");
}

TEST_F(Read, ExecStatusComesFromTheLayer)
{
    simisp::setExecStatus(kChannel, KEY_AUTO_FOCUS_ONCE, 3);
    int status = -1;
    EXPECT_TRUE(c().getCmdExecStatus(KEY_AUTO_FOCUS_ONCE, status));
    EXPECT_EQ(status, 3);
    simisp::failCommand(kChannel, KEY_AUTO_FOCUS_ONCE, IA_CMD_OPT_GET_EXEC_STATUS, kLayerFailure);
    EXPECT_FALSE(c().getCmdExecStatus(KEY_AUTO_FOCUS_ONCE, status));
}

// The second number of the request picks the direction. With 2 the answer is fetched and replaces
// the text, so "(1,2,3)" becomes "42"; with 1 the request is sent as a set and the text stays. A
// failed get leaves "0" and returns the layer's code. A malformed request returns -1 and sends
// nothing.
TEST_F(Read, SensorCheckSendsTheRequestAndReadsTheAnswer)
{
    simisp::setSensorCheckAnswer(kChannel, 42);
    struct Row {
        const char* request;
        bool failing;
        int result;
        const char* text; // afterwards
        int opt;          // option sent, or -1 when nothing is sent
    };
    const Row rows[] = {
        {"(1,2,3)", false, 0, "42", IA_CMD_OPT_GET},
        {"(1,1,3)", false, 0, "(1,1,3)", IA_CMD_OPT_SET},
        {"(1,2,3)", true, kLayerFailure, "0", IA_CMD_OPT_GET},
        {"(1,2)", false, -1, "(1,2)", -1},
        {"1,2,3", false, -1, "1,2,3", -1},
    };
    for (const Row& row : rows) {
        // Failures stay set until cleared, so without this the failing third row would spoil the
        // rows after it.
        simisp::clearFailures();
        if (row.failing)
            simisp::failCommand(kChannel, IA_CMD_SENSOR_CHECK, simisp::kAnyOption, kLayerFailure);
        simisp::clearCalls();
        std::string text = row.request;
        EXPECT_EQ(c().SensorCheck(text), row.result) << row.request;
        EXPECT_EQ(text, row.text) << row.request;
        const std::vector<simisp::Call> sent = simisp::callsOf(IA_CMD_SENSOR_CHECK);
        ASSERT_EQ(sent.size(), row.opt < 0 ? 0u : 1u) << row.request;
        if (row.opt >= 0) {
            EXPECT_EQ(sent[0].opt, row.opt) << row.request;
        }
    }
}

// The two values differ, so getters that mixed up their keys would be noticed.
TEST_F(Read, BeawayAndMirrorAreSchemeValues)
{
    m_objRun.setValue(0, KEY_BEAWAY, 1);
    m_objRun.setValue(0, KEY_MIRROR, 3);
    int beaway = 0;
    int mirror = 0;
    EXPECT_TRUE(c().getBeaway(beaway));
    EXPECT_TRUE(c().getMirrorValue(mirror));
    EXPECT_EQ(beaway, 1);
    EXPECT_EQ(mirror, 3);
}

} // namespace
