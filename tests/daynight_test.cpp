// Tests of the simulated processor's day/night decision: the model as tables of light paths,
// and command 153 answering it.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DayNight.h"
#include "SimIsp.h"

namespace {

using daynight::Cause;
using daynight::Mode;
using daynight::Settings;

constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kSecondsPerHour = 3600;

// A stretch of the path: this light for so many seconds.
struct Stretch {
    int32_t light;
    int32_t seconds;
};

// A change seen on the path: the second (from the path's start) and the state it went to.
struct Seen {
    int32_t second;
    bool night;
    Cause cause;
    bool operator==(const Seen& other) const
    {
        return second == other.second && night == other.night && cause == other.cause;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{" << seen.second << ", " << (seen.night ? "night" : "day") << ", " << static_cast<int>(seen.cause)
               << "}";
}

std::vector<Seen> walk(const Settings& settings, const std::vector<Stretch>& path, int32_t startSecond = 0)
{
    daynight::State state;
    std::vector<Seen> seen;
    int32_t second = 0;
    for (const Stretch& stretch : path) {
        for (int32_t i = 0; i < stretch.seconds; ++i, ++second) {
            const daynight::Change change = daynight::step(settings, state, stretch.light, startSecond + second);
            if (change.changed)
                seen.push_back({second, change.night, change.cause});
        }
    }
    return seen;
}

Settings without(Settings settings)
{
    settings.infraredOn = false;
    return settings;
}

Settings with(Mode mode, int32_t delay, int32_t sensitivity, int32_t d2n = 20, int32_t n2d = 60)
{
    Settings settings;
    settings.mode = mode;
    settings.delaySeconds = delay;
    settings.sensitivity = sensitivity;
    settings.dayToNight = d2n;
    settings.nightToDay = n2d;
    return without(settings);
}

TEST(DayNightModel, LightPathsThroughTheThresholdsGiveTheChangesOfEachModeDelayAndSensitivity)
{
    struct Row {
        const char* name;
        Settings settings;
        std::vector<Stretch> path;
        std::vector<Seen> expected;
    };
    const std::vector<Row> rows = {
        // Medium sensitivity: 3 past a threshold counts; the delay's last second switches.
        {"auto, delay 5", with(Mode::Auto, 5, 1), {{50, 10}, {16, 10}, {64, 10}},
         {{14, true, Cause::Dark}, {24, false, Cause::Bright}}},
        {"auto, delay 1", with(Mode::Auto, 1, 1), {{50, 10}, {16, 10}, {64, 10}},
         {{10, true, Cause::Dark}, {20, false, Cause::Bright}}},
        {"auto, within the margin", with(Mode::Auto, 1, 1), {{17, 10}, {50, 10}}, {}},
        {"auto, dip shorter than the delay", with(Mode::Auto, 10, 1), {{10, 9}, {50, 1}, {10, 9}}, {}},
        {"auto, dip as long as the delay", with(Mode::Auto, 10, 1), {{10, 10}, {50, 1}}, {{9, true, Cause::Dark}}},
        {"auto, low sensitivity needs 6 past", with(Mode::Auto, 1, 0), {{15, 5}, {13, 5}}, {{5, true, Cause::Dark}}},
        {"auto, high sensitivity switches at the threshold", with(Mode::Auto, 1, 2), {{20, 5}, {19, 5}},
         {{5, true, Cause::Dark}}},
        {"auto, between the thresholds keeps the state", with(Mode::Auto, 1, 1), {{5, 3}, {40, 20}},
         {{0, true, Cause::Dark}}},
        {"auto, a delay of 0 acts as 1", with(Mode::Auto, 0, 1), {{5, 2}}, {{0, true, Cause::Dark}}},
        {"day whatever the light", with(Mode::Day, 1, 1), {{0, 20}, {100, 5}}, {}},
        {"night whatever the light", with(Mode::Night, 1, 1), {{100, 20}}, {{0, true, Cause::Mode}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(walk(row.settings, row.path), row.expected) << row.name;
}

TEST(DayNightModel, TimedSwitchesAtTheSetMinute)
{
    struct Row {
        const char* name;
        int32_t nightFrom; // minutes of the day
        int32_t dayFrom;
        int32_t startSecond;
        int32_t seconds;
        std::vector<Seen> expected;
    };
    const int32_t evening = 18 * kSecondsPerHour;
    const int32_t morning = 6 * kSecondsPerHour;
    const std::vector<Row> rows = {
        {"night from 18:00", 18 * 60, 6 * 60, evening - 2, 4, {{2, true, Cause::Timed}}},
        {"night from 18:30", 18 * 60 + 30, 6 * 60, evening, 31 * kSecondsPerMinute,
         {{30 * kSecondsPerMinute, true, Cause::Timed}}},
        // Starting at night: the first second takes the night, the morning the day.
        {"day from 06:00", 18 * 60, 6 * 60, morning - 3, 5, {{0, true, Cause::Timed}, {3, false, Cause::Timed}}},
        {"night within one day, 01:00 to 02:00", 60, 120, 59 * kSecondsPerMinute, 62 * kSecondsPerMinute,
         {{kSecondsPerMinute, true, Cause::Timed}, {61 * kSecondsPerMinute, false, Cause::Timed}}},
        {"equal times give no night", 18 * 60, 18 * 60, evening - 1, 3, {}},
    };
    for (const Row& row : rows) {
        Settings settings = with(Mode::Timed, 5, 1);
        settings.nightFromMinute = row.nightFrom;
        settings.dayFromMinute = row.dayFrom;
        // The light plays no part in Timed mode.
        EXPECT_EQ(walk(settings, {{100, row.seconds}}, row.startSecond), row.expected) << row.name;
    }
}

// Dusk, the light falling by one percent every so many seconds from 30 to 0, with the infrared
// light at full strength facing a wall: its reflection lifts the night reading by 60.
size_t duskSwitches(int32_t delay, int32_t nightToDay, int32_t secondsPerPercent = kSecondsPerMinute)
{
    Settings settings = with(Mode::Auto, delay, 1, 20, nightToDay);
    settings.infraredOn = true;
    settings.infraredStrength = 100;
    std::vector<Stretch> dusk;
    for (int32_t light = 30; light >= 0; --light)
        dusk.push_back({light, secondsPerPercent});
    return walk(settings, dusk).size();
}

TEST(DayNightModel, InfraredFeedbackFlapsWithAShortDelayAndLessAsTheDelayOrTheGapGrows)
{
    const std::vector<int32_t> delays = {1, 5, 20, 60};
    std::vector<size_t> byDelay;
    for (int32_t delay : delays)
        byDelay.push_back(duskSwitches(delay, 60));
    // Night at 16 % is lifted to 76, past 63: back to day, then dark again, over and over.
    EXPECT_GT(byDelay.front(), 100u);
    for (size_t i = 1; i < byDelay.size(); ++i)
        EXPECT_LT(byDelay[i], byDelay[i - 1]) << "delay " << delays[i];

    const std::vector<int32_t> gaps = {60, 70, 80, 90};
    std::vector<size_t> byGap;
    for (int32_t nightToDay : gaps)
        byGap.push_back(duskSwitches(5, nightToDay));
    for (size_t i = 1; i < byGap.size(); ++i)
        EXPECT_LE(byGap[i], byGap[i - 1]) << "night-to-day " << gaps[i];
    EXPECT_LT(byGap[1], byGap[0]);
    // Past the reflection's reach the evening switches once, to night.
    EXPECT_EQ(byGap.back(), 1u);

    // A quick dusk (a percent every 5 s) leaves the reflection in reach for less than a minute:
    // the longest delay outlasts it.
    EXPECT_GT(duskSwitches(1, 60, 5), 10u);
    EXPECT_EQ(duskSwitches(60, 60, 5), 1u);
}

TEST(DayNightModel, SettingsComeFromTheHeldValuesAndMissingOnesKeepTheFactoryDefaults)
{
    const Settings factory = daynight::settingsFrom({});
    EXPECT_EQ(factory.mode, Mode::Auto);
    EXPECT_EQ(factory.dayToNight, 20);
    EXPECT_EQ(factory.nightToDay, 60);
    EXPECT_EQ(factory.delaySeconds, 5);
    EXPECT_EQ(factory.nightFromMinute, 18 * 60);
    EXPECT_EQ(factory.dayFromMinute, 6 * 60);

    const std::map<u32, int32_t> held = {{144, 3}, {145, 25}, {146, 70}, {147, 30}, {154, 2}, {149, 19},
                                         {150, 15}, {151, 5},  {152, 45}, {160, 0},  {161, 1}, {163, 80}};
    const Settings settings = daynight::settingsFrom(held);
    EXPECT_EQ(settings.mode, Mode::Timed);
    EXPECT_EQ(settings.dayToNight, 25);
    EXPECT_EQ(settings.nightToDay, 70);
    EXPECT_EQ(settings.delaySeconds, 30);
    EXPECT_EQ(settings.sensitivity, 2);
    EXPECT_EQ(settings.nightFromMinute, 19 * 60 + 15);
    EXPECT_EQ(settings.dayFromMinute, 5 * 60 + 45);
    EXPECT_FALSE(settings.infraredOn);
    EXPECT_EQ(settings.infraredStrength, 80); // manual mode: the manual near strength
}

TEST(DayNightModel, TheReadingAddsTheInfraredReflectionOnlyAtNightWithTheLightOn)
{
    Settings settings;
    settings.infraredStrength = 50;
    EXPECT_EQ(daynight::reading(settings, 10, false), 10);
    EXPECT_EQ(daynight::reading(settings, 10, true), 40);
    EXPECT_EQ(daynight::reading(settings, 90, true), 100);
    EXPECT_EQ(daynight::reading(settings, -5, false), 0);
    settings.infraredOn = false;
    EXPECT_EQ(daynight::reading(settings, 10, true), 10);
}

class DayNightCommand : public ::testing::Test {
protected:
    void SetUp() override { simisp::reset(); }
    void TearDown() override { simisp::reset(); }

    static int32_t state(int channel)
    {
        int32_t value = -1;
        EXPECT_EQ(ia_ioctrl_v2(channel, static_cast<ia_cmd_e>(simisp::kCmdDayNight), IA_CMD_OPT_GET, &value), 0);
        return value;
    }
    static void set(int channel, u32 cmd, int32_t value)
    {
        ASSERT_EQ(ia_ioctrl_v2(channel, static_cast<ia_cmd_e>(cmd), IA_CMD_OPT_SET, &value), 0);
    }
};

TEST_F(DayNightCommand, DayAndNightModesAnswerTheirStateAtOnce)
{
    set(0, 144, 2);
    EXPECT_EQ(state(0), 1);
    EXPECT_EQ(state(1), 0); // the other channel keeps its own mode
    set(0, 144, 1);
    simisp::setLightByHand(0, simisp::kNightLight);
    EXPECT_EQ(state(0), 0);
}

TEST_F(DayNightCommand, TimedFollowsTheClockItIsGiven)
{
    int32_t now = 17 * 3600 + 59 * 60 + 59;
    simisp::setClock([&now] { return now; });
    set(0, 144, 3);
    EXPECT_EQ(state(0), 0);
    now += 1;
    EXPECT_EQ(state(0), 1);
    simisp::setValue(0, 151, 7); // day from 07:00
    now = 6 * 3600;
    EXPECT_EQ(state(0), 1);
    now = 7 * 3600;
    EXPECT_EQ(state(0), 0);
}

TEST_F(DayNightCommand, AutoFollowsTheLightByHandAndSecondBySecond)
{
    EXPECT_EQ(simisp::light(0), simisp::kDayLight);
    const daynight::Change change = simisp::setLightByHand(0, simisp::kNightLight);
    EXPECT_TRUE(change.changed);
    EXPECT_EQ(change.cause, Cause::Dark);
    EXPECT_EQ(state(0), 1);
    // At night the infrared light's reflection (50 % strength: +30) is part of the reading.
    EXPECT_EQ(simisp::meterReading(0), simisp::kNightLight + 30);

    set(1, 147, 3);
    simisp::setLight(1, simisp::kNightLight);
    std::vector<int32_t> states;
    for (int second = 0; second < 4; ++second) {
        simisp::stepSecond(second);
        states.push_back(state(1));
    }
    EXPECT_EQ(states, (std::vector<int32_t>{0, 0, 1, 1}));
}

TEST_F(DayNightCommand, AStateSetDirectlyIsKeptInAuto)
{
    simisp::setDayNight(0, 1);
    EXPECT_EQ(state(0), 1);
    simisp::stepSecond(0);
    EXPECT_EQ(state(0), 1); // a bright scene needs the delay to take it back
    for (int second = 1; second < 5; ++second)
        simisp::stepSecond(second);
    EXPECT_EQ(state(0), 0);
}

} // namespace
