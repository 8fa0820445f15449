// Tests of shutter stepping through the layer's allowed values, the exclusive light switches
// and the mode setters.
#include <gtest/gtest.h>

#include "ManualController.h"
#include "SensorControllerProbe.h"
#include "SimIsp.h"

using Probe = SensorControllerProbe;

namespace {

// Drives the controller that ManualController supplies against the simulated layer in simisp. Most
// tests put the layer and the current scheme into a known state, call one operation, then compare
// its result, the set commands the layer recorded and the value left in the scheme. The fixtures
// clear the recorded calls as the last step of their setup, so the lists compared later hold just
// what the tested call sent. Refusals are injected per command and option, which separates a
// failing read from a failing write.
constexpr u32 kMaxShutter = 49;
// Lies outside every valid index, so an index that still holds it was not written. The by-index
// test also uses it to mark rows where no set may be sent.
constexpr int kNothingSet = -1;

// Positions 1 to 4 hold a valid time window, 08:00 to 20:00, so the current scheme can be saved.
const std::vector<KeyVal> kRecords = {
    {8000, 0}, {8001, 8}, {8002, 0}, {8003, 20}, {8004, 0}, {49, 0}, {160, 0}, {170, 0}, {171, 0}, {2384, 0}, {144, 0},
};

// The values the layer was told for a command, in order.
std::vector<int32_t> setValues(u32 cmd)
{
    std::vector<int32_t> values;
    // Reads are filtered out here, so a test can demand an empty list even though the controller
    // queried the layer.
    for (const simisp::Call& call : simisp::callsOf(cmd, IA_CMD_OPT_SET))
        values.push_back(call.value);
    return values;
}

class Shutter : public ::testing::Test {
protected:
    // Declared before c because members are initialised in declaration order and c is bound to the
    // controller this object hands out.
    ManualController m_manual{kRecords};
    ISensorController& c = m_manual.controller();

    // Three values give one with neighbours on both sides and two ends.
    void SetUp() override { listValues({10, 20, 30}); }

    void listValues(const std::vector<int32_t>& values)
    {
        // A list is usable when 49 is both named as a dynamic command and has a range;
        // EmptyOrMissingListFailsEverything takes away one at a time.
        simisp::setDynamicCommands(0, {kMaxShutter});
        simisp::setRange(0, kMaxShutter, 0, values);
    }
    // The layer and the current scheme agree on the current maximum shutter value.
    void setCurrent(int32_t value)
    {
        simisp::setValue(0, kMaxShutter, value);
        m_manual.setValue(0, kMaxShutter, value);
        simisp::clearCalls();
    }
};

} // namespace

TEST_F(Shutter, StepsThroughTheLayersListAndStaysAtItsEnds)
{
    struct Case {
        int32_t current;
        int index;
        int32_t up;
        int32_t down;
    };
    // With 20 at index 1, up reaches index 2, which is 30, and down reaches index 0, which is 10.
    // At 30 up has nowhere to go and at 10 down has not, so the value stays.
    const Case cases[] = {{20, 1, 30, 10}, {30, 2, 30, 20}, {10, 0, 20, 10}};
    for (const Case& row : cases) {
        SCOPED_TRACE("current " + std::to_string(row.current));
        setCurrent(row.current);
        int index = kNothingSet;
        EXPECT_TRUE(c.getShutterValue(index));
        EXPECT_EQ(index, row.index);

        EXPECT_TRUE(c.shutterUp());
        EXPECT_EQ(m_manual.value(0, kMaxShutter), row.up);
        // A value that the scheme already holds is not sent again.
        EXPECT_EQ(setValues(kMaxShutter), row.up == row.current ? std::vector<int32_t>{} : std::vector<int32_t>{row.up});

        // shutterUp has moved the value, so the step down needs the starting state and an empty
        // call record again.
        setCurrent(row.current);
        EXPECT_TRUE(c.shutterDown());
        EXPECT_EQ(m_manual.value(0, kMaxShutter), row.down);
        EXPECT_EQ(setValues(kMaxShutter),
                  row.down == row.current ? std::vector<int32_t>{} : std::vector<int32_t>{row.down});
    }
}

TEST_F(Shutter, ValueOutsideTheListFailsEverything)
{
    // 25 lies between two listed values, which shows that the current value must match an entry
    // exactly and is not rounded to a neighbour.
    setCurrent(25);
    int index = kNothingSet;
    EXPECT_FALSE(c.getShutterValue(index));
    EXPECT_EQ(index, kNothingSet);
    EXPECT_FALSE(c.shutterUp());
    EXPECT_FALSE(c.shutterDown());
    EXPECT_TRUE(setValues(kMaxShutter).empty());
}

TEST_F(Shutter, FailingReadOfTheCurrentValueFailsEverything)
{
    setCurrent(20);
    // 20 is in the list, so the refused read alone accounts for the failures below.
    simisp::failCommand(0, kMaxShutter, IA_CMD_OPT_GET, -1);
    int index = kNothingSet;
    EXPECT_FALSE(c.getShutterValue(index));
    EXPECT_FALSE(c.shutterUp());
    EXPECT_FALSE(c.shutterDown());
    EXPECT_TRUE(setValues(kMaxShutter).empty());
}

TEST_F(Shutter, SetByIndexOnlyWithinTheList)
{
    setCurrent(20);
    // Index and expected value: three entries make 0 to 2 valid, with 3 and -1 just outside. The
    // targets 10 and 30 differ from what the scheme holds at that moment, so a set is due.
    const std::pair<int, int32_t> cases[] = {{3, kNothingSet}, {-1, kNothingSet}, {0, 10}, {2, 30}};
    for (const auto& [index, value] : cases) {
        simisp::clearCalls();
        EXPECT_EQ(c.setShutterValue(index), value != kNothingSet) << "index " << index;
        EXPECT_EQ(setValues(kMaxShutter), value == kNothingSet ? std::vector<int32_t>{} : std::vector<int32_t>{value})
            << "index " << index;
    }
}

TEST_F(Shutter, ListHoldsAtMostThirtyValues)
{
    std::vector<int32_t> values;
    // Value v sits at index v - 1, and 31 values are one more than the list takes.
    for (int32_t v = 1; v <= 31; ++v)
        values.push_back(v);
    listValues(values);
    setCurrent(31);
    int index = kNothingSet;
    EXPECT_FALSE(c.getShutterValue(index)) << "the 31st value is not in the list";
    EXPECT_FALSE(c.setShutterValue(30));
    setCurrent(30);
    EXPECT_TRUE(c.getShutterValue(index));
    EXPECT_EQ(index, 29);
    // The layer did list 31, but it was cut off, so up stays at 30, and a value already held is
    // not sent.
    EXPECT_TRUE(c.shutterUp());
    EXPECT_TRUE(setValues(kMaxShutter).empty()) << "30 is the end of the list";
}

TEST_F(Shutter, EmptyOrMissingListFailsEverything)
{
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "empty range" : "49 not a dynamic command");
        listValues({});
        // Has to follow listValues, which registers 49 as a dynamic command again.
        if (!listed)
            simisp::setDynamicCommands(0, {});
        // 0 would match a zeroed entry if an empty list were searched as though it had one.
        setCurrent(0);
        int index = kNothingSet;
        EXPECT_FALSE(c.getShutterValue(index));
        EXPECT_FALSE(c.setShutterValue(0));
        EXPECT_FALSE(c.shutterUp());
        EXPECT_FALSE(c.shutterDown());
        EXPECT_TRUE(setValues(kMaxShutter).empty());
    }
}

namespace {

class Lights : public ::testing::Test {
protected:
    ManualController m_manual{kRecords};
    ISensorController& c = m_manual.controller();

    // The layer's light states (commands 160 and 168) and the scheme's keys 160 and 170.
    void setLights(int32_t ir, int32_t white)
    {
        simisp::setValue(0, 160, ir);
        simisp::setValue(0, 168, white);
        m_manual.setValue(0, 160, ir);
        m_manual.setValue(0, 170, white);
        simisp::clearCalls();
    }
};

// Gathers the sets of all commands in one list, so the order between the two lights can be
// checked, which setValues cannot show.
std::vector<std::pair<u32, int32_t>> lightSets()
{
    std::vector<std::pair<u32, int32_t>> sets;
    for (const simisp::Call& call : simisp::calls()) {
        if (call.opt == IA_CMD_OPT_SET)
            sets.emplace_back(call.cmd, call.value);
    }
    return sets;
}

using Sets = std::vector<std::pair<u32, int32_t>>;

} // namespace

TEST_F(Lights, SwitchingOneOnSwitchesTheOtherOffFirst)
{
    setLights(0, 1);
    EXPECT_TRUE(c.setIRSwitch(1));
    // The white light goes off before the infrared one comes on, so the two are not lit together.
    // The layer knows the white light as command 168, the scheme as key 170.
    EXPECT_EQ(lightSets(), (Sets{{168, 0}, {160, 1}}));
    EXPECT_EQ(m_manual.value(0, 170), 0);
    EXPECT_EQ(m_manual.value(0, 160), 1);

    setLights(1, 0);
    EXPECT_TRUE(c.setWhiteSwitch(1));
    EXPECT_EQ(lightSets(), (Sets{{160, 0}, {168, 1}}));
}

TEST_F(Lights, OtherLightOffOrSwitchingOffTouchesOneLight)
{
    // With the other light already off, no second command is sent.
    setLights(0, 0);
    EXPECT_TRUE(c.setWhiteSwitch(1));
    EXPECT_EQ(lightSets(), (Sets{{168, 1}}));

    setLights(1, 1);
    EXPECT_TRUE(c.setIRSwitch(0));
    EXPECT_EQ(lightSets(), (Sets{{160, 0}}));
    EXPECT_TRUE(simisp::callsOf(168, IA_CMD_OPT_GET).empty()) << "switching off reads nothing";
}

TEST_F(Lights, RequestedLightStaysWhenTheOtherCannotBeHandled)
{
    setLights(0, 1);
    // White is on and refuses to go off, so command 160 must not be sent.
    simisp::failCommand(0, 168, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(c.setIRSwitch(1));
    EXPECT_TRUE(setValues(160).empty());

    simisp::clearFailures();
    // Without a readable state for the other light, the request fails before anything is switched.
    simisp::failCommand(0, 168, IA_CMD_OPT_GET, -1);
    EXPECT_FALSE(c.setIRSwitch(1));
    EXPECT_TRUE(setValues(160).empty());

    simisp::clearFailures();
    simisp::failCommand(0, 160, IA_CMD_OPT_SET, -1);
    // The other light is off here, leaving only the refusal of command 160 to cause the failure.
    setLights(0, 0);
    EXPECT_FALSE(c.setIRSwitch(1)) << "the light's own refusal";
}

TEST_F(Lights, ModesSetTheirKeysInTheCurrentScheme)
{
    EXPECT_TRUE(c.setWhiteMode(2));
    EXPECT_TRUE(c.setDNMode(1));
    // Key 171 travels as command 169, while key 144 keeps its number.
    EXPECT_EQ(lightSets(), (Sets{{169, 2}, {144, 1}}));
    EXPECT_EQ(m_manual.value(0, 171), 2);
    EXPECT_EQ(m_manual.value(0, 144), 1);
    simisp::failCommand(0, 169, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(c.setWhiteMode(3));
    simisp::failCommand(0, 144, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(c.setDNMode(0));
}

TEST_F(Lights, MirrorModeIsSavedWithTheScheme)
{
    const std::string file = "/mnt/mtd/code/config_file/sensor1.cfg";
    // Selects scheme 1 directly, without a switch; the index also picks the file, sensor1.cfg.
    Probe::curScheme(c) = 1;
    EXPECT_TRUE(c.setMirrorMode(1));
    ASSERT_TRUE(m_manual.root().exists(file));
    // The file holds the whole scheme after the change, not just the mirror key.
    EXPECT_EQ(m_manual.root().read(file), keyValBytes(m_manual.scheme(1)));
    EXPECT_EQ(m_manual.value(1, 2384), 1);
}

TEST_F(Lights, MirrorModeInTheFactorySchemeIsAppliedNotSaved)
{
    // Index 4 is the factory scheme: the layer gets the new value, but the scheme in memory keeps
    // 0 and no file appears.
    Probe::curScheme(c) = 4;
    EXPECT_TRUE(c.setMirrorMode(1));
    EXPECT_EQ(setValues(2384), std::vector<int32_t>{1});
    EXPECT_FALSE(m_manual.root().exists("/mnt/mtd/code/config_file/sensor4.cfg"));
    EXPECT_EQ(m_manual.value(4, 2384), 0);
}

TEST_F(Lights, RefusedMirrorModeIsNotSaved)
{
    // The layer's refusal comes before saving, so no file is written for scheme 0.
    simisp::failCommand(0, 2384, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(c.setMirrorMode(1));
    EXPECT_FALSE(m_manual.root().exists("/mnt/mtd/code/config_file/sensor0.cfg"));
}
