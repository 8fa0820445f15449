// Tests of the lens, iris and read-out operations: the commands they send, their results,
// the zoom ratio, the iris clamp and the version text.
#include <gtest/gtest.h>

#include <functional>

#include "ManualController.h"
#include "SensorControllerProbe.h"
#include "SimIsp.h"

using Probe = SensorControllerProbe;

namespace {

// The part of a recorded call that these tests compare. The equality operator lets whole vectors
// be checked at once, which covers the order and the number of commands as well as their content.
struct Sent {
    u32 cmd;
    int opt;
    int32_t value;
    bool operator==(const Sent& o) const { return cmd == o.cmd && opt == o.opt && value == o.value; }
};

// GoogleTest finds this operator through the type's namespace and prints (cmd,opt,value) for a
// mismatch instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Sent& s)
{
    return out << "(" << s.cmd << "," << s.opt << "," << s.value << ")";
}

// Returns the calls logged since the log was last cleared, oldest first, reads included. Tests
// that compare the whole list must therefore start from an empty log.
std::vector<Sent> sent()
{
    std::vector<Sent> list;
    for (const simisp::Call& call : simisp::calls())
        list.push_back({call.cmd, call.opt, call.value});
    return list;
}

// Starting records of the controller. Their keys are also commands that the lens operations send,
// which lets the last test notice an operation that writes its value into a scheme.
const std::vector<KeyVal> kRecords = {{16, 0}, {1536, 0}, {82, 300}, {1552, 7}};

class Lens : public ::testing::Test {
protected:
    ManualController m_manual{kRecords};
    // Refers into m_manual, so it must stay declared after it: members are initialised in
    // declaration order.
    ISensorController& c = m_manual.controller();
};

using Operation = std::function<bool(ISensorController&)>;

} // namespace

TEST_F(Lens, OperationsSendTheirCommandsInOrder)
{
    struct Case {
        const char* name;
        Operation op;
        std::vector<Sent> expected;
    };
    // Two-step operations send the mode first: focusFar sets 1536 to 1 and then triggers 1554, and
    // the iris operations set 16 to 3 before their own command. The middle number is 0 for these
    // writes, while the read of 1648 in the lock test is logged with 1.
    const Case cases[] = {
        {"focusFar", [](ISensorController& s) { return s.focusFar(); }, {{1536, 0, 1}, {1554, 0, 1}}},
        {"focusNear", [](ISensorController& s) { return s.focusNear(); }, {{1536, 0, 1}, {1553, 0, 1}}},
        {"irisUp", [](ISensorController& s) { return s.irisUp(); }, {{16, 0, 3}, {83, 0, 1}}},
        {"irisDown", [](ISensorController& s) { return s.irisDown(); }, {{16, 0, 3}, {84, 0, 1}}},
        {"zoomIn", [](ISensorController& s) { return s.zoomIn(); }, {{1569, 0, 1}}},
        {"zoomOut", [](ISensorController& s) { return s.zoomOut(); }, {{1570, 0, 1}}},
        {"setZoomValue", [](ISensorController& s) { return s.setZoomValue(20000); }, {{1568, 0, 20000}}},
        {"setFocusValue", [](ISensorController& s) { return s.setFocusValue(300); }, {{1552, 0, 300}}},
        {"setFocusMode", [](ISensorController& s) { return s.setFocusMode(0); }, {{1536, 0, 0}}},
        {"setPTZRunState", [](ISensorController& s) { return s.setPTZRunState(2); }, {{1632, 0, 2}}},
        {"setIrisValue", [](ISensorController& s) { return s.setIrisValue(1000); }, {{16, 0, 3}, {82, 0, 1000}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Without this, the list would still hold the commands of the rows before and the
        // comparison would fail from the second row on.
        simisp::clearCalls();
        EXPECT_TRUE(row.op(c));
        EXPECT_EQ(sent(), row.expected);
    }
}

TEST_F(Lens, FocusMovesEvenWhenItsModeIsRefused)
{
    simisp::failCommand(0, 1536, IA_CMD_OPT_SET, -1);
    EXPECT_TRUE(c.focusFar());
    EXPECT_EQ(simisp::callsOf(1554).size(), 1u);
    simisp::failCommand(0, 1554, IA_CMD_OPT_SET, -1);
    // Result 0 replaces the earlier -1, so the mode command is accepted again and the false below
    // can only come from the refused movement 1554.
    simisp::failCommand(0, 1536, IA_CMD_OPT_SET, 0);
    EXPECT_FALSE(c.focusFar()) << "only the movement decides";
    simisp::failCommand(0, 1553, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(c.focusNear());
}

TEST_F(Lens, IrisStaysWhenTheExposureModeIsRefused)
{
    simisp::failCommand(0, 16, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(c.irisUp());
    EXPECT_FALSE(c.irisDown());
    EXPECT_FALSE(c.setIrisValue(1000));
    // The exposure mode is a precondition for the iris, unlike the focus mode for the focus: once
    // 16 is refused, the second command is not sent at all.
    for (u32 cmd : {82u, 83u, 84u})
        EXPECT_TRUE(simisp::callsOf(cmd).empty()) << "cmd " << cmd;
    simisp::clearFailures();
    // With 16 accepted again, this shows that the result of the second command counts as well.
    simisp::failCommand(0, 83, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(c.irisUp());
}

TEST_F(Lens, SettersFollowTheLayer)
{
    const std::pair<u32, Operation> cases[] = {
        {1569, [](ISensorController& s) { return s.zoomIn(); }},
        {1570, [](ISensorController& s) { return s.zoomOut(); }},
        {1568, [](ISensorController& s) { return s.setZoomValue(1); }},
        {1552, [](ISensorController& s) { return s.setFocusValue(1); }},
        {1536, [](ISensorController& s) { return s.setFocusMode(1); }},
        {1632, [](ISensorController& s) { return s.setPTZRunState(1); }},
    };
    for (const auto& [cmd, op] : cases) {
        // Failures pile up over the rows, which does no harm because each operation here sends a
        // single command that no other row uses.
        simisp::failCommand(0, cmd, IA_CMD_OPT_SET, -1);
        EXPECT_FALSE(op(c)) << "cmd " << cmd;
    }
}

TEST_F(Lens, GettersReadTheLayerAndFailWithIt)
{
    struct Case {
        u32 cmd;
        std::function<bool(ISensorController&, int&)> get;
    };
    const Case cases[] = {
        {1552, [](ISensorController& s, int& v) { return s.getFocusValue(v); }},
        {1536, [](ISensorController& s, int& v) { return s.getFocusMode(v); }},
        {2368, [](ISensorController& s, int& v) { return s.getWDR(v); }},
        {160, [](ISensorController& s, int& v) { return s.getIRSwitch(v); }},
        {168, [](ISensorController& s, int& v) { return s.getWhiteSwitch(v); }},
        {169, [](ISensorController& s, int& v) { return s.getWhiteMode(v); }},
        {82, [](ISensorController& s, int& v) { return s.getIrisValue(v); }},
        {1648, [](ISensorController& s, int& v) {
             // This getter fills an unsigned value, so the lambda copies it into the int that the
             // shared row signature expects.
             u32 statistic = 0;
             const bool ok = s.getAFStatistic(statistic);
             v = static_cast<int>(statistic);
             return ok;
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE("cmd " + std::to_string(row.cmd));
        simisp::setValue(0, row.cmd, 1234);
        int v = 0;
        EXPECT_TRUE(row.get(c, v));
        EXPECT_EQ(v, 1234);
        // Counted before the failing read below, which would add a second call. The log needs no
        // clearing because every row reads a different command.
        EXPECT_EQ(simisp::callsOf(row.cmd, IA_CMD_OPT_GET).size(), 1u);
        simisp::failCommand(0, row.cmd, IA_CMD_OPT_GET, -1);
        EXPECT_FALSE(row.get(c, v));
    }
}

TEST_F(Lens, ZoomRatioInterpolatesTheFactorTable)
{
    constexpr int kUnchanged = -7;
    // Up to 16384 the ratio stays at 1000. From there to 24576 it rises to 2000, so the midpoint
    // 20480 gives 1500. The last converted position is 31424 with 16000; one step further the
    // ratio is left as it was. As unsigned, -1 is 4294967295 and falls in the same case.
    const std::pair<int, int> cases[] = {
        {0, 1000},     {16384, 1000}, {16385, 1001},  {20480, 1500},  {24576, 2000},       {27264, 3000},
        {28000, 3523}, {30016, 8000}, {31423, 15995}, {31424, 16000}, {31425, kUnchanged},
        {-1, kUnchanged}, // read as unsigned: far above the table
    };
    for (const auto& [position, ratio] : cases) {
        simisp::setValue(0, 1568, position);
        int gotPosition = 0;
        int gotRatio = kUnchanged;
        // The result tells whether the position was read, not whether it could be converted: it is
        // true even for the rows whose ratio stays unchanged.
        EXPECT_TRUE(c.getZoomValue(gotPosition, gotRatio)) << "position " << position;
        EXPECT_EQ(gotPosition, position);
        EXPECT_EQ(gotRatio, ratio) << "position " << position;
    }
}

TEST_F(Lens, ZoomReadFailureLeavesTheRatio)
{
    simisp::failCommand(0, 1568, IA_CMD_OPT_GET, -1);
    int position = 0;
    int ratio = 42;
    EXPECT_FALSE(c.getZoomValue(position, ratio));
    // A failed read ends the call before the conversion, so the caller's ratio survives.
    EXPECT_EQ(ratio, 42);
}

TEST_F(Lens, IrisPositionIsClampedBeforeItIsSent)
{
    // Positions below 256 are raised to 256, and those from 256 to 25600 pass unchanged. The upper
    // side is not a plain clamp: 25601 is sent as 1048576, not as 25600.
    const std::pair<int, int32_t> cases[] = {
        {-5, 256}, {0, 256}, {255, 256}, {256, 256}, {257, 257}, {25600, 25600}, {25601, 1048576}, {1000000, 1048576},
    };
    for (const auto& [position, sentValue] : cases) {
        simisp::clearCalls();
        EXPECT_TRUE(c.setIrisValue(position)) << "position " << position;
        // The filter leaves out command 16, which setIrisValue sends first.
        const std::vector<simisp::Call> calls = simisp::callsOf(82, IA_CMD_OPT_SET);
        // Stops the test here if the count is wrong, since the next line indexes the first
        // element.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].value, sentValue) << "position " << position;
    }
}

TEST_F(Lens, ZoomFocusLockHoldsBackTheLensButNotTheRest)
{
    Probe::zoomFocus(c).setLockZoomFocusEnable(true);
    const Operation held[] = {
        [](ISensorController& s) { return s.focusFar(); },
        [](ISensorController& s) { return s.focusNear(); },
        [](ISensorController& s) { return s.zoomIn(); },
        [](ISensorController& s) { return s.zoomOut(); },
        [](ISensorController& s) { return s.setZoomValue(20000); },
        [](ISensorController& s) { return s.setFocusValue(5); },
        [](ISensorController& s) { return s.setFocusMode(0); },
    };
    // Under the lock these operations report success without sending anything, so a caller cannot
    // tell from the result whether the lens moved.
    for (const Operation& op : held)
        EXPECT_TRUE(op(c));
    int focus = -3;
    EXPECT_TRUE(c.getFocusValue(focus));
    // The getter also returns true but leaves the variable alone, so under the lock it holds
    // whatever the caller put there.
    EXPECT_EQ(focus, -3);
    // This position is an input here: no read replaces it, and 24576 converts to 2000.
    int position = 24576;
    int ratio = 0;
    EXPECT_TRUE(c.getZoomValue(position, ratio));
    EXPECT_EQ(ratio, 2000) << "the position passed in is converted";
    EXPECT_TRUE(simisp::calls().empty());

    u32 statistic = 0;
    EXPECT_TRUE(c.setPTZRunState(1));
    EXPECT_TRUE(c.getAFStatistic(statistic));
    EXPECT_TRUE(c.irisUp());
    // The log was empty up to this point, so the full comparison also proves that the lock adds no
    // command of its own.
    EXPECT_EQ(sent(), (std::vector<Sent>{{1632, 0, 1}, {1648, 1, 0}, {16, 0, 3}, {83, 0, 1}}));
}

TEST_F(Lens, VersionTextIsWhatTheLayerWroteAtMostFiftyBytes)
{
    simisp::setVersionText(0, "IPC-V2.3");
    std::string version = "old";
    EXPECT_TRUE(c.getCameraVerInf(version));
    // The old text is replaced, not extended.
    EXPECT_EQ(version, "IPC-V2.3");

    simisp::setVersionText(0, std::string(60, 'x'));
    EXPECT_TRUE(c.getCameraVerInf(version));
    // Of the 60 characters set, 50 arrive, with no terminator counted among them.
    EXPECT_EQ(version, std::string(50, 'x'));

    simisp::failCommand(0, 2496, IA_CMD_OPT_GET, -1);
    version = "kept";
    EXPECT_FALSE(c.getCameraVerInf(version));
    EXPECT_EQ(version, "kept");
}

TEST_F(Lens, NoOperationTouchesTheSchemes)
{
    // A copy taken before the operations run, so later changes to the scheme cannot reach it.
    const std::vector<KeyVal> before = m_manual.scheme(0);
    int v = 0;
    u32 statistic = 0;
    std::string version;
    // The results are dropped because only the effect on the scheme matters. The values differ
    // from the stored records where it counts: 16 is sent as 3 against a stored 0, 82 as 256
    // against 300, and 1552 as 1 against 7, so a write into the scheme would show.
    c.focusFar();
    c.irisDown();
    c.setFocusMode(0);
    c.setIrisValue(9);
    c.setFocusValue(1);
    c.getFocusValue(v);
    c.getAFStatistic(statistic);
    c.getCameraVerInf(version);
    const std::vector<KeyVal> after = m_manual.scheme(0);
    // Equal sizes are required before the loop, which indexes both lists with the same position.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].key, before[i].key);
        EXPECT_EQ(after[i].value, before[i].value) << "key " << before[i].key;
    }
}
