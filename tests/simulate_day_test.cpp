// tarvix-host's simulate-day and light commands, run as a user runs them: a separate process on
// a private device root. The replay runs on the simulated clock, so nothing here waits in real time.
#include <gtest/gtest.h>

// A cross-built program is not run from here (its emulator would run the replay's own child too).
#ifdef TARVIX_HOST_EXE

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "ProcessRunner.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kProgram[] = TARVIX_HOST_EXE;
constexpr int kBadInput = 2;
// What a replay must leave as it was: the scheme and version files.
constexpr char kSchemeDir[] = "/mnt/mtd/code/config_file";

using Finished = ProcessResult;

// The program's day/night events of a --json replay: "time to" each.
std::vector<std::string> dayNightEvents(const nlohmann::json& replay)
{
    std::vector<std::string> events;
    for (const auto& event : replay.at("events")) {
        if (event.at("kind") == "daynight")
            events.push_back(event.at("time").get<std::string>() + " " + event.at("to").get<std::string>());
    }
    return events;
}

class SimulateDay : public ::testing::Test {
protected:
    SimulateDay()
    {
        char pattern[] = "/tmp/tarvix-simulate-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_home = pattern;
    }
    ~SimulateDay() override
    {
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }

    // The program on the test's device root, run to its end.
    Finished run(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{kProgram, "--root", m_device.path()};
        all.insert(all.end(), args.begin(), args.end());
        ProcessCommand command(all);
        command.env = {{"TARVIX_HOST_HOME", m_home}, {"TMPDIR", m_home}};
        return runProcess(command);
    }

    // A --json replay's one object.
    nlohmann::json replay(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"--json", "simulate-day"};
        all.insert(all.end(), args.begin(), args.end());
        const Finished finished = run(all);
        EXPECT_EQ(finished.status, 0) << finished.err;
        const std::vector<std::string> out = textLines(finished.out);
        EXPECT_EQ(out.size(), 1u) << finished.out;
        return nlohmann::json::parse(out.empty() ? "{}" : out.front());
    }

    void settle(const std::vector<std::string>& commands)
    {
        const Finished finished = run(commands);
        ASSERT_EQ(finished.status, 0) << finished.err;
    }

    // Temporary copies the program made under TMPDIR and left behind.
    size_t leftCopies() const
    {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(m_home))
            count += entry.path().filename().string().rfind("tarvix-replay-", 0) == 0 ? 1 : 0;
        return count;
    }

    DeviceRoot m_device;
    std::string m_home;
};

TEST_F(SimulateDay, AStormSwitchesLessWithTheLongestDelay)
{
    const nlohmann::json quick = replay({"--curve", "storm"});
    ASSERT_TRUE(quick.contains("switches"));
    EXPECT_EQ(quick.at("command"), "simulate-day");
    EXPECT_EQ(quick.at("switches").get<size_t>(), dayNightEvents(quick).size());
    EXPECT_GT(quick.at("switches").get<int>(), 10);

    // A value not saved yet is not in the copy, and the run says so.
    const Finished unsaved = run({"--json", "set", "delay", "60", "simulate-day", "--curve", "storm"});
    EXPECT_NE(unsaved.err.find("simulate-day: replays the saved settings; 1 setting of scheme 0 not saved"),
              std::string::npos)
        << unsaved.err;
    EXPECT_EQ(nlohmann::json::parse(textLines(unsaved.out).back()).at("switches"), quick.at("switches"));

    // Values tried with --with are the replay's only: the same as if they were saved.
    const nlohmann::json tried = replay({"--curve", "storm", "--with", "(147,60)"});

    settle({"set", "delay", "60", "flush"});
    const nlohmann::json patient = replay({"--curve", "storm"});
    EXPECT_EQ(tried.at("switches"), patient.at("switches"));
    EXPECT_EQ(tried.at("events"), patient.at("events"));
    EXPECT_LT(patient.at("switches").get<int>(), quick.at("switches").get<int>());
    EXPECT_GT(patient.at("switches").get<int>(), 0);
    // The night lasts about as long either way: the delay only stops the flapping.
    EXPECT_NEAR(patient.at("night_minutes").get<double>(), quick.at("night_minutes").get<double>(), 60.0);
    EXPECT_EQ(leftCopies(), 0u);
}

TEST_F(SimulateDay, ATimedDaySwitchesExactlyAtTheSetHours)
{
    settle({"set", "dn_mode", "3", "flush"});
    const nlohmann::json day = replay({"--curve", "storm"});
    EXPECT_EQ(dayNightEvents(day), (std::vector<std::string>{"06:00:00 day", "18:00:00 night"}));
    EXPECT_EQ(day.at("night_minutes"), 12 * 60);

    settle({"set", "(149,20)(150,30)", "flush"});
    const nlohmann::json evening = replay({"--start", "12:00", "--hours", "12"});
    EXPECT_EQ(dayNightEvents(evening), (std::vector<std::string>{"20:30:00 night"}));
    EXPECT_EQ(evening.at("night_minutes"), 3 * 60 + 30);
}

TEST_F(SimulateDay, TheWorkerSwitchesTheSchemesItselfOnACopyAndTheRootStaysAsItWas)
{
    // By day/night with a dark night scheme: the worker's switches apply scheme 1's brightness.
    settle({"mode", "1", "set", "(8000,2)(34,70)", "flush", "scheme", "1", "set", "(8000,2)(34,30)", "flush",
            "scheme", "0"});
    const std::map<std::string, std::string> before = filesUnder(m_device.file(kSchemeDir));
    const std::string copy = m_home + "/kept";
    const Finished finished = run({"--trace", "simulate-day", "--curve", "clear", "--copy", copy});
    ASSERT_EQ(finished.status, 0) << finished.err;

    std::vector<std::string> timeline;
    size_t toNight = 0;
    size_t nightBrightness = 0;
    for (const std::string& line : textLines(finished.out)) {
        if (line.rfind("  ", 0) == 0)
            timeline.push_back(line);
        toNight += line.find("scheme 1: day/night state night") != std::string::npos ? 1 : 0;
        nightBrightness += line == "ia(0): set 34 = 30 -> 0" ? 1 : 0;
    }
    EXPECT_EQ(timeline, (std::vector<std::string>{
                            "  00:00:00  start: night, light 2 %, scheme 0",
                            "  00:00:00  scheme 1: day/night state night",
                            "  06:14:44  day: reading 64 % above 63 % for 5 s, infrared light included",
                            "  06:14:44  scheme 0: day/night state day",
                            "  19:37:58  night: reading 16 % below 17 % for 5 s",
                            "  19:37:58  scheme 1: day/night state night",
                        }))
        << finished.out;
    // Each switch to night is the library applying scheme 1 to the layer.
    EXPECT_EQ(toNight, 2u);
    EXPECT_EQ(nightBrightness, toNight);
    EXPECT_NE(finished.out.find("ia(0): set 34 = 70 -> 0"), std::string::npos);
    // The copy is the root as it was, with the replay's own log; the root's files are unchanged.
    EXPECT_EQ(filesUnder(m_device.file(kSchemeDir)), before);
    EXPECT_EQ(readFileBytes(copy + "/mnt/mtd/code/config_file/sensor1.cfg"),
              readFileBytes(m_device.path() + "/mnt/mtd/code/config_file/sensor1.cfg"));
    EXPECT_NE(readFileBytes(copy + "/console.log").find("simulate-day"), std::string::npos);
}

TEST_F(SimulateDay, ACurveFileIsReadStrictlyAndAnErrorNamesItsLine)
{
    struct Row {
        const char* name;
        const char* text;
        const char* error; // "" when the file reads
    };
    const Row rows[] = {
        {"good", "# an evening\n\n00:00 5\n12:00 80\n18:30 10\n", ""},
        {"hour past 23", "00:00 5\n24:00 80\n", ":2: \"24:00\" is not a time of day HH:MM"},
        {"percent past 100", "00:00 101\n", ":1: \"101\" is not a percent 0 to 100"},
        {"no percent", "00:00 5\n06:00\n", ":2: \"06:00\" is not \"HH:MM PERCENT\""},
        {"two spaces", "00:00  5\n", ":1: \"00:00  5\" is not \"HH:MM PERCENT\""},
        {"time going back", "06:00 5\n05:59 9\n", ":2: \"05:59\" does not come after the line before"},
        {"same time twice", "06:00 5\n06:00 9\n", ":2: \"06:00\" does not come after the line before"},
        {"empty", "# nothing\n", ": holds no \"HH:MM PERCENT\" line"},
    };
    settle({"scheme"});
    const std::map<std::string, std::string> before = filesUnder(m_device.file(kSchemeDir));
    for (const Row& row : rows) {
        const std::string file = m_home + "/curve.txt";
        std::ofstream(file, std::ios::trunc) << row.text;
        const Finished finished = run({"simulate-day", "--curve", file, "--hours", "1"});
        if (*row.error == '\0') {
            EXPECT_EQ(finished.status, 0) << row.name << ": " << finished.err;
            EXPECT_NE(finished.out.find("curve " + file + " from 00:00 for 1 h"), std::string::npos) << row.name;
            continue;
        }
        EXPECT_EQ(finished.status, kBadInput) << row.name;
        EXPECT_NE(finished.err.find(file + row.error), std::string::npos) << row.name << ": " << finished.err;
        EXPECT_EQ(textLines(finished.err).size(), 1u) << row.name;
        EXPECT_TRUE(finished.out.empty()) << row.name;
    }
    EXPECT_EQ(filesUnder(m_device.file(kSchemeDir)), before);
}

TEST_F(SimulateDay, BadArgumentsAreBadInput)
{
    const std::vector<std::vector<std::string>> rows = {
        {"--hours", "0"},        {"--hours", "25"},          {"--start", "24:00"}, {"--start", "7:00"},
        {"--curve"},             {"--curve", "/nonexistent"}, {"--speed", "2"},     {"--curve", "/dev/null"},
        {"--with", "(147,600)"}, {"--with", "delay"},
        {"--copy", "/nonexistent/dir"},
    };
    for (const auto& args : rows) {
        std::vector<std::string> all{"simulate-day"};
        all.insert(all.end(), args.begin(), args.end());
        const Finished finished = run(all);
        const std::string shown = args.front() + " " + (args.size() > 1 ? args[1] : "");
        if (args.front() == "--copy") {
            // Checked when it is made: a failure of the run, not of its words.
            EXPECT_EQ(finished.status, 1) << shown;
            EXPECT_NE(finished.out.find("simulate-day: failed"), std::string::npos) << shown;
            continue;
        }
        EXPECT_EQ(finished.status, kBadInput) << shown << ": " << finished.err;
        EXPECT_EQ(textLines(finished.err).size(), 1u) << shown;
    }
}

TEST_F(SimulateDay, LightByHandIsDecidedByAutoAndDayOrNightModeKeepsItsState)
{
    const Finished autoMode = run({"light", "10", "light", "30", "light", "40", "light", "18", "day", "dn", "night", "dn"});
    ASSERT_EQ(autoMode.status, 0) << autoMode.err;
    // At night the infrared light's reflection (+30) is part of the reading: 30 % stays night
    // (60 is not past 60 + 3), 40 % reads 70 and is day; 18 % by day is within the margin.
    EXPECT_EQ(textLines(autoMode.out),
              (std::vector<std::string>{"light: 10 %, sensor night", "light: 30 %, sensor night", "light: 40 %, sensor day",
                                        "light: 18 %, sensor day", "scene: day", "dn: day", "scene: night",
                                        "dn: night"}));

    const Finished dayMode = run({"set", "dn_mode", "1", "night", "dn", "set", "dn_mode", "2", "day", "dn"});
    ASSERT_EQ(dayMode.status, 0) << dayMode.err;
    const std::vector<std::string> out = textLines(dayMode.out);
    ASSERT_EQ(out.size(), 6u) << dayMode.out;
    EXPECT_EQ(out[1], "scene: night, sensor day");
    EXPECT_EQ(out[2], "dn: day");
    EXPECT_EQ(out[4], "scene: day, sensor night");
    EXPECT_EQ(out[5], "dn: night");
}

} // namespace

#endif
