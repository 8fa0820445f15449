// A scheme switch makes one processor call per record in which the two schemes differ, no more.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunningController.h"

namespace {

constexpr int kFromScheme = 0;
constexpr int kToScheme = 1;
constexpr size_t kEveryPlainRecord = 0; // row marker: all plain records differ

// A value that no reference record holds, so every changed record really differs.
int32_t changedValue(int32_t value) { return value + 1; }

class SwitchCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_objRun.start();
        // The test runs the switches itself; no automatic cycle may interleave.
        m_objRun.stopWorker();
        m_plain = m_objRun.plainRecords(kFromScheme);
        ASSERT_FALSE(m_plain.empty());
    }

    // Makes the first k plain records of the target scheme differ from the source scheme.
    std::vector<KeyVal> changeRecords(size_t k)
    {
        std::vector<KeyVal> changed(m_plain.begin(), m_plain.begin() + static_cast<std::ptrdiff_t>(k));
        for (KeyVal& kv : changed) {
            kv.value = changedValue(kv.value);
            m_objRun.setValue(kToScheme, kv.key, kv.value);
        }
        return changed;
    }

    // Every processor call of one switch, from the source scheme in force.
    std::vector<simisp::Call> callsOfSwitch(int from, int to)
    {
        m_objRun.locked([&] { m_objRun.controller().switch_to(from, true); });
        simisp::clearCalls();
        m_objRun.locked([&] { EXPECT_EQ(m_objRun.controller().switch_to(to, false), SNS_SUCCESS); });
        return simisp::calls();
    }

    RunningController m_objRun;
    std::vector<KeyVal> m_plain;
};

// Each call sets exactly the changed record's command to the target scheme's value, in order.
void expectOneSetPerRecord(const std::vector<simisp::Call>& calls, const std::vector<KeyVal>& expected,
                           const std::string& row)
{
    ASSERT_EQ(calls.size(), expected.size()) << row;
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].cmd, expected[i].key) << row << ", call " << i;
        EXPECT_EQ(calls[i].opt, IA_CMD_OPT_SET) << row << ", call " << i;
        EXPECT_EQ(calls[i].value, expected[i].value) << row << ", call " << i;
    }
}

TEST_F(SwitchCalls, SwitchMakesExactlyOneCallPerDifferingRecord)
{
    const size_t kRows[] = {1, 10, kEveryPlainRecord};
    for (const size_t row : kRows) {
        const size_t k = row == kEveryPlainRecord ? m_plain.size() : row;
        ASSERT_LE(k, m_plain.size()) << "the reference scheme has too few plain records";
        const std::string label = "k = " + std::to_string(k) + " of " + std::to_string(m_plain.size());
        // Restore the target scheme from the source scheme, then change k of its records.
        for (const KeyVal& kv : m_plain)
            m_objRun.setValue(kToScheme, kv.key, kv.value);
        const std::vector<KeyVal> changed = changeRecords(k);

        expectOneSetPerRecord(callsOfSwitch(kFromScheme, kToScheme), changed, label);
        EXPECT_EQ(m_objRun.curScheme(), kToScheme) << label;
    }
}

TEST_F(SwitchCalls, SwitchBackRestoresTheSourceValuesWithTheSameCount)
{
    const std::vector<KeyVal> changed = changeRecords(1);
    std::vector<KeyVal> restored = changed;
    restored[0].value = m_objRun.value(kFromScheme, changed[0].key);

    expectOneSetPerRecord(callsOfSwitch(kToScheme, kFromScheme), restored, "back to the source scheme");
}

TEST_F(SwitchCalls, SwitchBetweenEqualSchemesMakesNoCall)
{
    EXPECT_TRUE(callsOfSwitch(kFromScheme, kToScheme).empty());
}

} // namespace
