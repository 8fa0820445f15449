// Start-up and shut-down: scheme files, the layout version, plate-recognition mode, stream rules.
#include <filesystem>

#include <gtest/gtest.h>

#include "RunningController.h"

namespace {

namespace fs = std::filesystem;

// Starts, stops and restarts a sensor controller on a temporary device tree and checks what
// start-up leaves: the scheme files, the version file, the scheme in force, the rule flags and the
// settings on offer. Many tests share one path: a first start creates the scheme files, the
// controller is stopped, a file is edited as key and value records, and a second start has to act
// on it. Edits and the simulated day or night must be in place before the start that is to see
// them. Results are read from the files, the console text, the probe into the controller and the
// simulated device's list of calls.
constexpr int kChannel = 0;
constexpr int kNight = 1;
constexpr u32 kSchemes = 4;
const char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";
// The length is given because the value holds zero bytes; without it the string would end after
// the first byte. It is the number 8 as four bytes, lowest first.
const std::string kVersion8("\x08\x00\x00\x00", 4);

// The factory records as a fresh start writes them: scheme mode 0.
std::vector<KeyVal> factoryWithRuleOff(RunningController& run)
{
    // The index one past the last scheme gives the factory records: with four schemes, 0 to 3 are
    // the schemes and 4 is the factory set.
    std::vector<KeyVal> records = run.scheme(static_cast<int>(run.schemeSum()));
    for (KeyVal& kv : records) {
        if (kv.key == KEY_SCHEME_MODE)
            kv.value = 0;
    }
    return records;
}

// Changes the first record with this key. A missing key is reported as a failure but does not end
// the test, so the caller goes on with unchanged records.
void setRecord(std::vector<KeyVal>& records, u32 key, int32_t value)
{
    for (KeyVal& kv : records) {
        if (kv.key == key) {
            kv.value = value;
            return;
        }
    }
    ADD_FAILURE() << "no record of key " << key;
}

// Puts the file's time a day back, so that a rewrite shows however coarse the file system's clock
// is. The time is read back and not returned as computed, because the file system may round it and
// the callers compare for equality.
fs::file_time_type ageFile(const std::string& path)
{
    const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(path, old);
    return fs::last_write_time(path);
}

TEST(Startup, FreshDeviceWarnsRemovesAndCreatesFactorySchemeFiles)
{
    RunningController run;
    run.root().setDebugSign("4\n");
    // The first two names match the sensor* pattern of the removal, one in each config directory.
    // The third does not match and has to survive.
    run.root().write("/mnt/mtd/code/config_file/sensor7.cfg", "stale");
    run.root().write("/mnt/mtd/code/config_bak/sensor-old.cfg", "stale");
    run.root().write("/mnt/mtd/code/config_file/keep.cfg", "kept");
    StdoutCapture out;
    run.start();
    const std::string text = out.text();
    run.root().removeDebugSign();

    const size_t warning = text.find("check the sensor version,   local(0) --> libtarvix.so(8), source the cmd: rm -rf "
                                     "/mnt/mtd/code/config*/sensor*");
    ASSERT_NE(warning, std::string::npos) << text;
    // The warning's header names the operation, init, even though a step of init prints it.
    const size_t header = text.rfind("[sensor warn] file:ISensorController.cpp fun:", warning);
    // Searching backwards from the warning finds the nearest header before it, so an earlier
    // warning's header is not taken by mistake.
    ASSERT_NE(header, std::string::npos) << text;
    // The 50 characters include the space after init, so a function whose name merely begins with
    // init would not pass.
    EXPECT_EQ(text.compare(header, 50, "[sensor warn] file:ISensorController.cpp fun:init "), 0) << text.substr(header, 80);
    EXPECT_FALSE(run.root().exists("/mnt/mtd/code/config_file/sensor7.cfg"));
    EXPECT_FALSE(run.root().exists("/mnt/mtd/code/config_bak/sensor-old.cfg"));
    EXPECT_TRUE(run.root().exists("/mnt/mtd/code/config_file/keep.cfg"));

    ASSERT_EQ(run.schemeSum(), kSchemes);
    const std::string factory = keyValBytes(factoryWithRuleOff(run));
    // With no version file all four schemes are written alike, each byte for byte the factory
    // records with the rule turned off.
    for (u32 s = 0; s < kSchemes; ++s)
        EXPECT_EQ(run.schemeFileBytes(static_cast<int>(s)), factory) << "scheme " << s;
    EXPECT_EQ(run.curScheme(), 0);
    EXPECT_EQ(run.root().read(kVersionFile), kVersion8);
    EXPECT_TRUE(run.controller().getSensorStatus());
}

TEST(Startup, RestartWithFilesPresentWritesOnlyTheVersionFile)
{
    RunningController run;
    run.start();
    run.stop();
    // Scheme 2 gets a brightness of its own, so the last check can tell a file that was read from
    // one that was made anew.
    std::vector<KeyVal> customised = keyValsOf(run.schemeFileBytes(2));
    setRecord(customised, KEY_BRIGHTNESS, 77);
    run.root().write(run.schemeFilePath(2), keyValBytes(customised));
    // The files are aged after the edit above, since writing scheme 2 would set its time to now
    // again.
    fs::file_time_type times[kSchemes];
    for (u32 s = 0; s < kSchemes; ++s)
        times[s] = ageFile(run.root().file(run.schemeFilePath(static_cast<int>(s))));
    const fs::file_time_type versionTime = ageFile(run.root().file(kVersionFile));

    run.start();

    for (u32 s = 0; s < kSchemes; ++s)
        EXPECT_EQ(fs::last_write_time(run.root().file(run.schemeFilePath(static_cast<int>(s)))), times[s])
            << "scheme " << s;
    // The version file is rewritten even though its version already matched, so its time must
    // differ while those of the scheme files stay.
    EXPECT_NE(fs::last_write_time(run.root().file(kVersionFile)), versionTime);
    EXPECT_EQ(run.value(2, KEY_BRIGHTNESS), 77);
}

TEST(Startup, SchemeModeOfSchemeZeroDecidesTheRule)
{
    struct Row {
        int32_t mode;
        bool byTime, byDN;
        int scheme; // after init, at night, with scheme 3's window covering the day
    };
    // Mode 1 chooses by time and gives scheme 3, the one with a window. Mode 2 chooses by day or
    // night and gives scheme 1, as it is night. Mode 7 is no known rule and acts like 0: both
    // flags stay off and scheme 0 is used.
    const Row rows[] = {{0, false, false, 0}, {1, true, false, 3}, {2, false, true, 1}, {7, false, false, 0}};
    for (const Row& row : rows) {
        RunningController run;
        run.start();
        run.stop();
        for (int s = 0; s < static_cast<int>(kSchemes); ++s) {
            std::vector<KeyVal> records = keyValsOf(run.schemeFileBytes(s));
            setRecord(records, KEY_SCHEME_START_HOUR, 0);
            // Scheme 3 runs from hour 0 to 24 and the others from 0 to 0, so the result does not
            // depend on the hour at which the test runs.
            setRecord(records, KEY_SCHEME_END_HOUR, s == 3 ? 24 : 0);
            // The mode is changed in scheme 0 alone, as its record is the one that decides the
            // rule for all.
            if (s == 0)
                setRecord(records, KEY_SCHEME_MODE, row.mode);
            run.root().write(run.schemeFilePath(s), keyValBytes(records));
        }
        simisp::setDayNight(kChannel, kNight);

        run.start();

        EXPECT_EQ(SensorControllerProbe::schemeByTime(run.controller()), row.byTime) << "mode " << row.mode;
        EXPECT_EQ(SensorControllerProbe::schemeByDN(run.controller()), row.byDN) << "mode " << row.mode;
        EXPECT_EQ(run.curScheme(), row.scheme) << "mode " << row.mode;
    }
}

// Scheme 0's file with the rule, and the windows of every scheme: only scheme 3's covers the day.
void writeRuleFiles(RunningController& run, u32 schemes, int32_t rule)
{
    // The files must exist already, because each is read, changed and written back. Call this
    // after a first start and a stop.
    for (int s = 0; s < static_cast<int>(schemes); ++s) {
        std::vector<KeyVal> records = keyValsOf(run.schemeFileBytes(s));
        setRecord(records, KEY_SCHEME_START_HOUR, 0);
        setRecord(records, KEY_SCHEME_END_HOUR, s == 3 ? 24 : 0);
        if (s == 0)
            setRecord(records, KEY_SCHEME_MODE, rule);
        // Each scheme is told apart from the others by what it sends.
        setRecord(records, KEY_BRIGHTNESS, 60 + s);
        run.root().write(run.schemeFilePath(s), keyValBytes(records));
    }
}

TEST(Startup, SchemeModeOfTheOnlySchemeDecidesTheRule)
{
    struct Row {
        int32_t mode;
        bool byTime, byDN;
    };
    const Row rows[] = {{1, true, false}, {2, false, true}, {0, false, false}};
    RunningController::Options options;
    options.detail = "(isInfrared=1)(max_scheme=1)";
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode);
        RunningController run;
        run.start(options);
        run.stop();
        writeRuleFiles(run, 1, row.mode);
        // The level has to be set before the start for the switch message to reach the captured
        // text. With a single scheme the current scheme is 0 in every row, so that message is what
        // tells a rule's choice from the fixed one.
        run.root().setDebugSign("6\n");
        StdoutCapture out;

        run.start(options);

        const std::string text = out.text();
        run.root().removeDebugSign();
        ASSERT_EQ(run.schemeSum(), 1u);
        // With a rule the worker's cycle puts the scheme in force, not init's fixed choice.
        EXPECT_EQ(text.find("SCHEME: auto switch_to(0)") != std::string::npos, row.byTime || row.byDN);
        EXPECT_EQ(SensorControllerProbe::schemeByTime(run.controller()), row.byTime);
        EXPECT_EQ(SensorControllerProbe::schemeByDN(run.controller()), row.byDN);
        EXPECT_EQ(run.value(0, KEY_SCHEME_MODE), row.mode);
        EXPECT_EQ(run.curScheme(), 0);
    }
}

// With a rule on, init applies no scheme of its own: the rule's scheme is the first one applied,
// every record of it, as from no scheme at all.
TEST(Startup, RuleAtStartSendsOnlyTheRulesScheme)
{
    struct Row {
        int32_t rule;
        int scheme; // at night, with scheme 3's window covering the day
    };
    // Rule 2 goes by day or night and it is night, hence scheme 1. Rule 1 goes by time and finds
    // scheme 3's window.
    const Row rows[] = {{2, 1}, {1, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "rule " << row.rule);
        RunningController run;
        run.start();
        run.stop();
        writeRuleFiles(run, kSchemes, row.rule);
        simisp::setDayNight(kChannel, kNight);
        // Drops the calls of the first start, so the list holds those of the second one alone.
        simisp::clearCalls();

        run.start();
        // The worker is stopped before the list is read, so that no later cycle can add to it.
        run.stopWorker();
        const std::vector<simisp::Call> atStart = setCalls();
        ASSERT_EQ(run.curScheme(), row.scheme);

        // The same scheme applied whole once more gives the sequence to compare with.
        simisp::clearCalls();
        // The switch is made under the lock and with true, which sends the whole scheme even
        // though it is already in force.
        run.locked([&] { run.controller().switch_to(row.scheme, true); });
        const std::vector<simisp::Call> whole = setCalls();
        ASSERT_FALSE(whole.empty());
        // Equal length is asserted before the calls are compared by index. Had init applied scheme
        // 0 first, the list from the start would be longer than one whole scheme.
        ASSERT_EQ(atStart.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(atStart[i].cmd, whole[i].cmd) << "call " << i;
            EXPECT_EQ(atStart[i].value, whole[i].value) << "call " << i;
        }
    }
}

// A style whose factory scheme mode is a rule: the first start still writes every scheme file
// with no rule, and runs none.
TEST(Startup, FirstStartTurnsTheFactoryRuleOff)
{
    const std::string styleFile = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
    const std::string factoryModeOff = "<setting id=\"8000\" value=\"0\"";
    for (int32_t rule : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "factory rule " << rule);
        RunningController run;
        std::string style = run.root().read(styleFile);
        const size_t at = style.find(factoryModeOff);
        // The text must be there, or the replacement below would start from npos and throw.
        ASSERT_NE(at, std::string::npos);
        style.replace(at, factoryModeOff.size(), "<setting id=\"8000\" value=\"" + std::to_string(rule) + "\"");
        run.root().write(styleFile, style);
        // At night a day/night rule left on would pick scheme 1, so ending on scheme 0 shows that
        // it did not run.
        simisp::setDayNight(kChannel, kNight);

        run.start();

        for (u32 s = 0; s < kSchemes; ++s) {
            const std::vector<KeyVal> file = keyValsOf(run.schemeFileBytes(static_cast<int>(s)));
            ASSERT_FALSE(file.empty()) << "scheme " << s;
            // The mode is the first record of a scheme file, which lets the next check read it by
            // position.
            EXPECT_EQ(file[0].key, static_cast<u32>(KEY_SCHEME_MODE)) << "scheme " << s;
            EXPECT_EQ(file[0].value, 0) << "scheme " << s;
        }
        EXPECT_FALSE(SensorControllerProbe::schemeByTime(run.controller()));
        EXPECT_FALSE(SensorControllerProbe::schemeByDN(run.controller()));
        EXPECT_EQ(run.curScheme(), 0) << "at night a day/night rule would have chosen scheme 1";
    }
}

// The removal command takes the device root as one literal word, whatever it holds.
TEST(Startup, RemovalCommandRemovesOnlyTheFilesOfARootWithShellCharacters)
{
    RunningController run;
    const fs::path outer = run.root().path();
    // Were the root not quoted, the shell would run "touch" here: in the working directory.
    const fs::path root = outer / "it's a $HOME `touch backquoted`; touch semicolon";
    // The new root needs a device tree of its own, with the directories below, before the
    // controller can start on it.
    fs::copy(TARVIX_DEVICE_TREE, root, fs::copy_options::recursive);
    for (const char* dir : {"/mnt/mtd/code/config_file", "/mnt/mtd/code/config_bak", "/mnt/mtd/log", "/mnt/mtd/sign",
                            "/tmp"})
        fs::create_directories(root.string() + dir);
    const std::string stale = root.string() + "/mnt/mtd/code/config_bak/sensor-old.cfg";
    const std::string kept = root.string() + "/mnt/mtd/code/config_file/keep.cfg";
    // This file lies in the outer root and matches the removal pattern. It would be lost if the
    // removal worked on the wrong root.
    const std::string outerScheme = run.root().file("/mnt/mtd/code/config_file/sensor0.cfg");
    for (const std::string& file : {stale, kept, outerScheme})
        writeFileBytes(file, "bytes");
    const fs::path cwd = fs::current_path();
    // Commands run by mistake would leave their files in the working directory, so it is moved to
    // where the last checks look for them.
    fs::current_path(outer);
    // Set after the outer path was taken and just before the start, so the controller works on the
    // inner root while run.root() still serves the outer one.
    setenv("TARVIX_ROOT", root.c_str(), 1);

    run.start(); // a fresh root: the removal runs
    run.stop();

    // Put back before the checks, so that later tests do not run from a directory that belongs to
    // this one.
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(root.string() + "/mnt/mtd/code/config_file/sensor0.cfg")) << "made anew after it";
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(outerScheme)) << "another root's scheme file";
    EXPECT_FALSE(fs::exists(outer / "backquoted"));
    EXPECT_FALSE(fs::exists(outer / "semicolon"));
    EXPECT_FALSE(fs::exists(outer / "touch"));
}

TEST(Startup, OtherLayoutVersionRebuildsTheSchemeFiles)
{
    RunningController run;
    run.start();
    run.stop();
    const std::string factory = run.schemeFileBytes(0);
    std::vector<KeyVal> customised = keyValsOf(factory);
    setRecord(customised, KEY_BRIGHTNESS, 77);
    run.root().write(run.schemeFilePath(1), keyValBytes(customised));
    // The number 7 in the same four-byte layout. It differs from the library's 8, and that alone
    // has to cause the rebuild.
    run.root().write(kVersionFile, std::string("\x07\x00\x00\x00", 4));
    run.root().setDebugSign("4\n");
    StdoutCapture out;

    run.start();

    const std::string text = out.text();
    run.root().removeDebugSign();
    EXPECT_NE(text.find("local(7) --> libtarvix.so(8)"), std::string::npos) << text;
    // Scheme 1 is back to the factory bytes, so its brightness of 77 is gone and reads 50 again. A
    // new layout version costs the user's settings.
    EXPECT_EQ(run.schemeFileBytes(1), factory);
    EXPECT_EQ(run.value(1, KEY_BRIGHTNESS), 50);
    EXPECT_EQ(run.root().read(kVersionFile), kVersion8);
}

TEST(Startup, ThermalCameraUsesThermalSchemeFiles)
{
    RunningController run;
    RunningController::Options options;
    // Camera 2 is the thermal one here, and its files carry another name so that they do not mix
    // with those of the plain camera.
    options.cameraId = 2;
    run.start(options);
    for (u32 s = 0; s < kSchemes; ++s) {
        const std::string index = std::to_string(s);
        EXPECT_TRUE(run.root().exists("/mnt/mtd/code/config_file/sensor-thermal" + index + ".cfg")) << index;
        EXPECT_FALSE(run.root().exists("/mnt/mtd/code/config_file/sensor" + index + ".cfg")) << index;
    }
    ISensorController& c = run.controller();
    // The order matters: the scheme is chosen first, the parameter is then changed in it, and
    // flush brings the change to the file. The write must go to the thermal name too, not just the
    // files made at start.
    ASSERT_TRUE(c.setParamScheme(2));
    ASSERT_EQ(c.setParameter(KEY_BRIGHTNESS, 61, true), SNS_SUCCESS);
    ASSERT_EQ(c.flush(), SNS_SUCCESS);
    EXPECT_EQ(run.root().read("/mnt/mtd/code/config_file/sensor-thermal2.cfg"), keyValBytes(run.scheme(2)));
    EXPECT_FALSE(run.root().exists("/mnt/mtd/code/config_file/sensor2.cfg"));
}

TEST(Startup, PlateRecognitionModeNeedsTypeEightWithoutInfraredMarker)
{
    struct Row {
        int deviceType;
        const char* detail;
        bool lpr;
    };
    // The third row shows that the marker's presence counts and not its value: isInfrared=0 turns
    // the mode off just as isInfrared=1 does. The last row has no marker but the wrong device
    // type.
    const Row rows[] = {
        {8, "(lens=1)(max_scheme=4)", true},
        {8, "(isInfrared=1)(lens=1)(max_scheme=4)", false},
        {8, "(isInfrared=0)(lens=1)(max_scheme=4)", false},
        {1, "(lens=1)(max_scheme=4)", false},
    };
    for (const Row& row : rows) {
        RunningController run;
        run.root().setMachineInfo(row.deviceType);
        RunningController::Options options;
        options.detail = row.detail;
        run.start(options);
        EXPECT_EQ(SensorControllerProbe::lprMode(run.controller()), row.lpr) << row.deviceType << " " << row.detail;

        const std::vector<KeyVal> factory = run.scheme(static_cast<int>(run.schemeSum()));
        std::vector<KeyVal> expected = factory;
        // In this mode scheme 1 is the factory set with five values changed. Scheme 2 is compared
        // with the plain factory set below, so the changes must not spread to it.
        if (row.lpr) {
            setRecord(expected, KEY_DN_MODE, 0);
            setRecord(expected, KEY_MAX_SHUTTER, 18);
            setRecord(expected, KEY_METER_AREA, 1);
            setRecord(expected, KEY_IR_MODE, 2);
            setRecord(expected, KEY_IR_MANUAL_STRG_NEAR, 40);
        }
        EXPECT_EQ(run.schemeFileBytes(1), keyValBytes(expected)) << row.deviceType << " " << row.detail;
        EXPECT_EQ(run.schemeFileBytes(2), keyValBytes(factory)) << row.deviceType << " " << row.detail;
    }
}

TEST(Startup, StreamsDecideWhichSettingsAreOffered)
{
    struct Row {
        const char* model;
        int fps, encoder, height;
        bool wdr, beaway;
    };
    // WDR is offered at 25 and 30 frames a second and not at 50 or 60. The other setting is
    // withdrawn when three things meet: a model beginning with Hi3516AV200, encoder 1 and a height
    // under 256. So 255 loses it and 256 keeps it, and encoder 0 keeps it at 240.
    const Row rows[] = {
        {"Hi3516CV500", 25, 0, 1080, true, true},  {"Hi3516CV500", 50, 0, 1080, false, true},
        {"Hi3516CV500", 60, 0, 1080, false, true}, {"Hi3516CV500", 30, 1, 240, true, true},
        {"Hi3516AV200", 25, 1, 255, true, false},  {"Hi3516AV200Thermal", 25, 1, 100, true, false},
        {"Hi3516AV200", 25, 1, 256, true, true},   {"Hi3516AV200", 25, 0, 240, true, true},
        {"Hi3516AV200", 60, 1, 240, false, false},
    };
    for (const Row& row : rows) {
        RunningController run;
        run.root().setMachineInfo(1, row.model);
        // The first stream would allow both settings by itself, so the second one decides each
        // row. One unsuitable stream is enough to withdraw a setting.
        run.video().addStream(25, 0, 1080);
        run.video().addStream(row.fps, row.encoder, row.height);
        run.start();
        bool wdr = false;
        bool beaway = false;
        run.controller().getShowWDRFalg(wdr);
        run.controller().getShowBeawayFalg(beaway);
        EXPECT_EQ(wdr, row.wdr) << row.model << " " << row.fps << " fps, encoder " << row.encoder << ", height "
                                << row.height;
        EXPECT_EQ(beaway, row.beaway) << row.model << " " << row.fps << " fps, encoder " << row.encoder
                                      << ", height " << row.height;
    }
}

TEST(Startup, WithoutVideoModuleEverySettingIsOffered)
{
    RunningController run;
    run.root().setMachineInfo(1, "Hi3516AV200");
    // The flag is cleared beforehand, so the true expected below has to come from this start and
    // not from an earlier test.
    setshowBeawayFalg(false);
    RunningController::Options options;
    options.withVideoModule = false;
    run.start(options);
    bool wdr = false;
    bool beaway = false;
    run.controller().getShowWDRFalg(wdr);
    run.controller().getShowBeawayFalg(beaway);
    EXPECT_TRUE(wdr);
    EXPECT_TRUE(beaway);
}

TEST(Startup, InitAfterUinitRebuildsEverything)
{
    RunningController run;
    run.start();
    ISensorController& c = run.controller();
    // Kept to check that the second init builds the same number of records.
    const u32 records = run.keyValSum();

    // After uinit the tables are null, the record count is 0 and the current scheme is -1, while
    // the command count stays at 138. The thread object remains and is merely stopped, which is
    // why it can still be asked whether it runs.
    c.uinit();
    EXPECT_FALSE(c.getSensorStatus());
    EXPECT_EQ(SensorControllerProbe::userKeyVal(c), nullptr);
    EXPECT_EQ(SensorControllerProbe::keyCmdMap(c), nullptr);
    EXPECT_EQ(SensorControllerProbe::keyValTmp(c), nullptr);
    EXPECT_EQ(SensorControllerProbe::keyValLPR(c), nullptr);
    EXPECT_EQ(SensorControllerProbe::fctKeyVal(c), nullptr);
    EXPECT_EQ(SensorControllerProbe::keyCmdNum(c), 138u);
    EXPECT_EQ(SensorControllerProbe::keyValSum(c), 0u);
    EXPECT_EQ(SensorControllerProbe::curScheme(c), -1);
    EXPECT_FALSE(SensorControllerProbe::thread(c)->isRunning());
    c.uinit(); // a second uinit does nothing

    // Here init is called directly and not through run.start(), so the test has to supply the
    // configuration itself.
    ModuleConfigure configure;
    configure.setDetail(kReferenceDetail);
    EXPECT_TRUE(c.init(configure));
    EXPECT_TRUE(c.getSensorStatus());
    EXPECT_EQ(SensorControllerProbe::keyCmdNum(c), 138u);
    EXPECT_EQ(run.keyValSum(), records);
    EXPECT_EQ(run.curScheme(), 0);
    EXPECT_TRUE(SensorControllerProbe::thread(c)->isRunning());
}

TEST(Startup, ShortSchemeFileLeavesFactoryValuesInTheRest)
{
    RunningController run;
    run.start();
    run.stop();
    std::vector<KeyVal> head = keyValsOf(run.schemeFileBytes(1));
    // Leaves a file of two records, the mode and the start hour, far short of a whole scheme.
    head.resize(2);
    head[1].value = 9; // KEY_SCHEME_START_HOUR, as the file gives it
    run.root().write(run.schemeFilePath(1), keyValBytes(head));

    run.start();

    const std::vector<KeyVal> scheme = run.scheme(1);
    const std::vector<KeyVal> factory = run.scheme(static_cast<int>(run.schemeSum()));
    ASSERT_EQ(scheme.size(), factory.size());
    EXPECT_EQ(scheme[1].key, static_cast<u32>(KEY_SCHEME_START_HOUR));
    EXPECT_EQ(scheme[1].value, 9);
    // From the third record on the file has nothing to give, so keys and values must equal the
    // factory ones. The start hour of 9 above shows that the short file was still used and not
    // thrown away.
    for (size_t i = 2; i < scheme.size(); ++i) {
        EXPECT_EQ(scheme[i].key, factory[i].key) << "record " << i;
        EXPECT_EQ(scheme[i].value, factory[i].value) << "record " << i;
    }
}

} // namespace
