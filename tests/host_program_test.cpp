// tarvix-host run as a user runs it: a separate process on a private device root, fed by its
// command line, a script on standard input or a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sstream>

#include "ProcessRunner.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Starts the tarvix-host executable as a child process and compares its exit status, standard
// output, standard error and the files it leaves with expected texts. One-shot tests go from run
// or runBare through runProgram and programCommand to runProcess and get back a finished result.
// Prompt tests and the killed import hold a live Process instead, so they can type, wait or kill
// while it runs. Separate runs share state through files alone, so a value set in one run must be
// flushed before a later run can see it. Tests about refused input take a snapshot of the device
// tree first and expect it unchanged afterwards.
constexpr char kProgram[] = TARVIX_HOST_EXE;
#ifdef TARVIX_HOST_LAUNCHER
constexpr char kLauncher[] = TARVIX_HOST_LAUNCHER;
#else
constexpr char kLauncher[] = "";
#endif
constexpr char kEmulatedProgramVariable[] = "TARVIX_QEMU_PROGRAM";
// Paths as the device sees them. The leading slash lets a test write root + path without a
// separator, and the trailing slash here lets a file name follow directly, as in kSchemeDir +
// "sensor0.cfg".
constexpr char kSchemeDir[] = "/mnt/mtd/code/config_file/";
constexpr char kMachineInfo[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
// Exit status for input that is refused before its first command runs. The tests pair it with an
// empty standard output and an unchanged device tree.
constexpr int kBadInput = 2;
// Exit status when the input was accepted but a command reported a failure. Commands after the
// failed one still run and print, so this status goes together with normal output.
constexpr int kLibraryFailure = 1;
constexpr u32 kBrightness = 34;
// Key number of scheme_mode, the setting that is checked for 0 in newly written scheme files. It
// is a record inside a scheme file and separate from the value the mode command prints.
constexpr u32 kSchemeMode = 8000;
// The length is given because the text holds zero bytes: built from the literal alone, the string
// would end after its first byte. The four bytes are the value 8 as a little-endian 32-bit number.
const std::string kVersionBytes("\x08\x00\x00\x00", 4);

using Finished = ProcessResult;

// The program with these arguments, through the cross-build's emulator when there is one.
ProcessCommand programCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    std::vector<std::string> all;
    // The first character decides: a launcher without text is left out, and the program's own path
    // becomes the first word. With a launcher the order must stay launcher, program, arguments,
    // since the launcher receives the rest as its arguments.
    if (*kLauncher)
        all.push_back(kLauncher);
    all.push_back(kProgram);
    all.insert(all.end(), args.begin(), args.end());
    ProcessCommand command(all);
    command.env = env;
    // The emulator script re-runs the program named here; the child is another program.
    command.unset = {kEmulatedProgramVariable};
    return command;
}

// The one-shot path: the whole input is handed over before the start, and the result holds status,
// output and error of the finished child. Tests that must act while the program runs build a
// Process from programCommand instead.
Finished runProgram(const std::vector<std::string>& args, const std::string& input,
                    const std::map<std::string, std::string>& env)
{
    ProcessCommand command = programCommand(args, env);
    command.input = input;
    return runProcess(command);
}

// Every file under a directory with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    // Keyed by the full path, so two snapshots are equal only if the same files exist with the
    // same bytes. A file that was added or removed therefore shows up just as a changed one does.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Directories and FIFOs are skipped, so a new empty directory does not change a snapshot.
        // A link to a regular file counts as that file, because the test follows links.
        if (entry.is_regular_file())
            files[entry.path().string()] = readFileBytes(entry.path().string());
    }
    return files;
}

// Splits at line feeds. The line feed at the end adds no empty entry, so "a\nb\n" gives two lines,
// while blank lines in between are kept as empty strings. Tests that check the number of results
// rely on this.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// The first word of each command's first line in a command list ("  name usage  help"); its
// further lines stand deeper.
std::vector<std::string> commandNames(const std::string& list)
{
    std::vector<std::string> names;
    for (const std::string& line : lines(list)) {
        std::istringstream words(line);
        std::string name;
        // Exactly two leading spaces mark a command: "  set NAME VALUE" gives "set", while a
        // deeper continuation line has a space at index 2 and is skipped. The size test leaves out
        // a line of just two spaces. Names stay in printed order, which the help test compares.
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ' && words >> name)
            names.push_back(name);
    }
    return names;
}

// Gives what follows the first occurrence of the marker. A missing marker gives an empty text, so
// commandNames then finds no names and the comparison in the test fails instead of reading some
// other part of the output.
std::string after(const std::string& text, const std::string& marker)
{
    const size_t at = text.find(marker);
    return at == std::string::npos ? "" : text.substr(at + marker.size());
}

// A private home for the program (its default device root and prompt history) and a private
// device root, both removed afterwards.
class HostProgram : public ::testing::Test {
protected:
    HostProgram()
    {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal. Afterwards it holds the name of the directory that was made.
        char pattern[] = "/tmp/tarvix-host-home-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_home = pattern;
    }
    ~HostProgram() override
    {
        // The overload with an error code reports a failed removal through ec instead of throwing,
        // since an exception leaving a destructor would end the whole test program.
        std::error_code ec;
        // Links are removed as links and not followed. That matters for tests that place links in
        // the home, one of them to /dev/zero.
        fs::remove_all(m_home, ec);
    }

    // The program on the test's device root.
    Finished run(const std::vector<std::string>& args, const std::string& input = "")
    {
        // The root option goes first, so a test may begin its own words with further options:
        // {"--json", "list", "2384"} becomes --root DIR --json list 2384. A test that checks
        // --root itself has to call runBare.
        std::vector<std::string> all{"--root", m_device.path()};
        all.insert(all.end(), args.begin(), args.end());
        return runBare(all, input);
    }
    // The program with exactly these arguments.
    Finished runBare(const std::vector<std::string>& args, const std::string& input = "")
    {
        // The first variable puts the default device root and the prompt history under the private
        // home. The second puts temporary files there too, which lets the tour test prove its
        // cleanup by finding the home empty.
        return runProgram(args, input, {{"TARVIX_HOST_HOME", m_home}, {"TMPDIR", m_home}});
    }
    // Reads the file afresh at each call, so the result shows what the runs so far have written.
    // Keep a copy in a variable before a run whose effect is to be compared.
    std::string scheme(int index) const
    {
        return m_device.read(kSchemeDir + std::string("sensor") + std::to_string(index) + ".cfg");
    }

    // Made before the constructor body runs and destroyed after the destructor body, so the device
    // root exists for the whole life of the home directory.
    DeviceRoot m_device;
    std::string m_home;
};

// Works on its own copy, so the caller's records stay as they were. Order and count do not change,
// and a key that is absent leaves the list as it is, which makes the result fit for a byte
// comparison with a whole scheme file.
std::vector<KeyVal> withValue(std::vector<KeyVal> records, u32 key, int32_t value)
{
    for (KeyVal& record : records) {
        if (record.key == key)
            record.value = value;
    }
    return records;
}

// Takes the first record with the key. A missing key gives -1, which a stored -1 would give as
// well, so this suits checks for values of 0 or more, such as those in the tests here.
int32_t valueOf(const std::vector<KeyVal>& records, u32 key)
{
    const auto record = std::find_if(records.begin(), records.end(), [key](const KeyVal& r) { return r.key == key; });
    return record == records.end() ? -1 : record->value;
}

// The script mixes the ways to name a key: number, plain name, KEY_ name and a quoted id list. The
// comment line, the blank line and the trailing comment after "scheme 1" print nothing. A get of
// two keys prints two lines, and quit ends the run, so the last "scheme 2" has no result in the
// expected text.
TEST_F(HostProgram, ScriptOnStandardInputPrintsOneResultPerCommand)
{
    const Finished finished = run({}, "# scheme 0 gets new values, scheme 1 keeps its own\n"
                                      "scheme\n"
                                      "set (34,60)(2337,40)\n"
                                      "\n"
                                      "get brightness KEY_SATURATION\n"
                                      "value 34\n"
                                      "flush\n"
                                      "scheme 1   # switch\n"
                                      "mode 0\n"
                                      "mode\n"
                                      "scheme 0\n"
                                      "get \"(34,2337)\"\n"
                                      "quit\n"
                                      "scheme 2\n");
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.out, "scheme: 0\n"
                            "set: ok\n"
                            "brightness: 60\n"
                            "saturation: 40\n"
                            "brightness: 60\n"
                            "flush: ok\n"
                            "scheme: 1\n"
                            "mode: 0\n"
                            "mode: 0\n"
                            "scheme: 0\n"
                            "brightness: 60\n"
                            "saturation: 40\n");
}

// Shows that a change to one setting rewrites no other record. The expected bytes of scheme 0 are
// built from scheme 1, which the run did not change, with the brightness record replaced by 61,
// and the whole file is then compared.
TEST_F(HostProgram, CommandLineChangeReachesOnlyItsRecordOfTheSchemeFile)
{
    const Finished finished = run({"set", "(34,61)", "flush"});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.out, "set: ok\nflush: ok\n");

    const std::string untouched = scheme(1);
    // An empty text would pass the size check below, as 0 is a multiple of any record size, so a
    // missing or empty file has to be ruled out first.
    ASSERT_FALSE(untouched.empty());
    ASSERT_EQ(untouched.size() % sizeof(KeyVal), 0u);
    EXPECT_EQ(scheme(2), untouched);
    EXPECT_EQ(scheme(3), untouched);
    // Scheme numbers run from 0 to 4 for the scheme command, but files exist for 0 to 3 only.
    EXPECT_FALSE(m_device.exists(kSchemeDir + std::string("sensor4.cfg")));
    const std::vector<KeyVal> factory = keyValsOf(untouched);
    EXPECT_EQ(valueOf(factory, kSchemeMode), 0) << "new scheme files hold scheme mode 0";
    // If the factory value were already 61, the file would look right even when the set had done
    // nothing.
    ASSERT_NE(valueOf(factory, kBrightness), 61) << "the test needs a factory brightness other than 61";
    EXPECT_EQ(scheme(0), keyValBytes(withValue(factory, kBrightness, 61)));
    EXPECT_EQ(m_device.read(kSchemeDir + std::string("snsversion.cfg")), kVersionBytes);
}

TEST_F(HostProgram, SavedValuesSurviveARestartAndFactoryResetRewritesThem)
{
    // The flush is what carries 62 over to the next run, as the two runs are separate processes
    // and meet only in the scheme file.
    ASSERT_EQ(run({"set", "brightness", "62", "flush"}).status, 0);
    const Finished later = run({"get", "brightness", "factory-reset", "scheme"});
    EXPECT_EQ(later.status, 0) << later.err;
    const std::vector<std::string> out = lines(later.out);
    ASSERT_EQ(out.size(), 3u) << later.out;
    EXPECT_EQ(out[0], "brightness: 62");
    EXPECT_EQ(out[1], "factory-reset: ok");
    EXPECT_EQ(out[2], "scheme: 0");
    // Nothing was set in scheme 1, so it serves as the reference. Equal bytes show that the saved
    // 62 is gone from the file of scheme 0 and not just from the running program.
    EXPECT_EQ(scheme(0), scheme(1));
}

TEST_F(HostProgram, LibraryFailureIsPrintedWithItsResultCode)
{
    // A first start writes the scheme files. Without it the text read next would be empty, and the
    // later comparison would report the creation of the file instead of a forbidden save.
    ASSERT_EQ(run({"scheme"}).status, 0);
    const std::string before = scheme(0);
    // A start hour of 25 makes the time window invalid, so flush refuses to save; the settings
    // document allows 0..24, so it is sent only with --force.
    const Finished finished = run({"--force", "set", "(8001,25)", "flush", "scheme"});
    EXPECT_EQ(finished.status, kLibraryFailure);
    // The set itself succeeds, the flush fails, and the scheme command after it still runs. One
    // failure is enough to make the exit status of the whole run 1.
    EXPECT_EQ(finished.out, "set: ok\nflush: failed (505)\nscheme: 0\n");
    EXPECT_EQ(scheme(0), before);
}

// Each row is one refused run, given as arguments or as a script. Several rows place a valid set
// and flush before the bad command, and their output and tree must still stay untouched, so the
// whole input has to be checked before its first command is carried out.
TEST_F(HostProgram, BadInputIsOneLineWithStatusTwoAndLeavesTheTreeUntouched)
{
    struct Row {
        std::vector<std::string> args;
        std::string script;
        std::string message;
    };
    const Row rows[] = {
        {{"frobnicate"}, "", "unknown command \"frobnicate\"; expected a command name (help lists them)"},
        {{"set", "(34,60)", "flush", "zoom", "set"}, "", "zoom: missing position; expected zoom in|out|get|set N"},
        {{"fps", "fast"}, "", "fps: \"fast\" is not a number (frame rate); expected fps N"},
        {{"restore", "brightnes"}, "",
         "restore: no key \"brightnes\" (did you mean brightness?); expected a key number or name (keys lists them)"},
        {{"get", "(34"}, "", "get: not an id list (KEY,...): \"(34\"; expected get (KEY,...) | KEY..."},
        {{"get", "(34,99999)"}, "", "get: no key 99999 in the key-command table; expected get (KEY,...) | KEY..."},
        {{"get", "(34,x)"}, "", "get: not a key number: \"x\" in \"(34,x)\"; expected get (KEY,...) | KEY..."},
        {{"set", "(34,6x)"}, "",
         "set: not a pair text (KEY,VALUE)...: expected \")\" at character 6 of \"(34,6x)\"; "
         "expected set NAME VALUE... | (KEY,VALUE)..."},
        {{"set", "(34;60)"}, "",
         "set: not a pair text (KEY,VALUE)...: expected \",\" at character 4 of \"(34;60)\"; "
         "expected set NAME VALUE... | (KEY,VALUE)..."},
        {{"set", "(99999,1)"}, "", "set: no key 99999 in the key-command table; expected set NAME VALUE... | (KEY,VALUE)..."},
        {{"set", "(34,60)", "flush", "set", "(34,2147483648)"}, "",
         "set: not a pair text (KEY,VALUE)...: expected a 32-bit value at character 5 of \"(34,2147483648)\"; "
         "expected set NAME VALUE... | (KEY,VALUE)..."},
        {{"check", "(1,x,3)"}, "", "check: \"x\" in \"(1,x,3)\" is not a number; expected check (A,B,C)"},
        {{"scheme", "5"}, "", "scheme: scheme 5 is outside 0 to 4; expected scheme [N]"},
        {{"--device-type", "4", "--model", "Hi3516CV500", "set", "brightness"}, "",
         "set: missing a value after \"brightness\"; expected set NAME VALUE... | (KEY,VALUE)..."},
        {{"--channel", "2", "scheme"}, "",
         "device type 1 has one channel; expected --channel 1, or a two-channel --device-type (13, 14, 17 or 19)"},
        {{"--device-type", "13", "--channel", "both", "scheme"}, "",
         "--channel both on device type 13, where the library runs every controller as channel 2; "
         "expected --channel 1 or 2 on device type 13"},
        {{"--device-type", "thirteen"}, "",
         "bad value \"thirteen\" for --device-type; expected --device-type with a known device type: 1, 4, 8, 9, 11, "
         "13, 14, 15, 16, 17, 18, 19, 20, 104"},
        {{}, "scheme\nset (34,60)\nflush\nwarp 9\n",
         "line 4: unknown command \"warp\"; expected a command name (help lists them)"},
        {{}, "set \"(34,60)\nflush\n", "line 1: the quote in \"set \"(34,60)\" is not closed; expected a closing \""},
    };
    // Taken before any run on this root, so a refused run may not even write first scheme files or
    // add to the log. Since every row is compared with this same state, a change left by one row
    // would also fail the rows after it.
    const auto before = snapshot(m_device.path());
    for (const Row& row : rows) {
        const Finished finished = run(row.args, row.script);
        const std::string shown =
            ::testing::PrintToString(row.args) + " script " + ::testing::PrintToString(row.script);
        EXPECT_EQ(finished.status, kBadInput) << shown;
        // The whole of standard error is compared, so a second line or a stray console message
        // fails the row as well as a wrong wording.
        EXPECT_EQ(finished.err, "tarvix-host: " + row.message + "\n") << shown;
        EXPECT_EQ(finished.out, "") << shown;
        EXPECT_EQ(snapshot(m_device.path()), before) << shown;
    }
}

// These values are well-formed but outside what the settings document allows. In "(34,61)(768,99)"
// the first pair is fine and the second is not, and the run is refused as a whole, together with
// the valid set and flush before it.
TEST_F(HostProgram, ValuesOutsideTheSettingsDocumentAreBadInputAndNothingIsApplied)
{
    // The scheme files must be there before the snapshot, so that what is compared below is saved
    // settings and not a tree without them.
    ASSERT_EQ(run({"scheme"}).status, 0);
    const std::string expected = "; expected a value the settings document allows (list shows them), or --force";
    struct Row {
        std::vector<std::string> args;
        std::string script;
        std::string message;
    };
    const Row rows[] = {
        {{"set", "brightness", "999"}, "", "set: brightness (34) takes 0..100, not 999"},
        {{"set", "brightness", "-5"}, "", "set: brightness (34) takes 0..100, not -5"},
        {{"set", "(34,60)", "flush", "set", "(34,61)(768,99)"}, "",
         "set: wb_mode (768) takes 0 Auto, 1 Indoor, 2 Outdoor, 3 Sodium lamp, 4 Manual, not 99"},
        {{}, "set (34,60)\nflush\nset max_shutter 40\n",
         "line 3: set: max_shutter (49) takes 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, not 40"},
        {{"set", "anti_shake_switch", "2"}, "", "set: anti_shake_switch (2416) takes 0 or 1, not 2"},
    };
    const auto before = snapshot(m_device.path());
    for (const Row& row : rows) {
        const Finished finished = run(row.args, row.script);
        const std::string shown = ::testing::PrintToString(row.args) + " script " + row.script;
        EXPECT_EQ(finished.status, kBadInput) << shown;
        EXPECT_EQ(finished.err, "tarvix-host: " + row.message + expected + "\n") << shown;
        EXPECT_EQ(finished.out, "") << shown;
        EXPECT_EQ(snapshot(m_device.path()), before) << shown;
    }
}

// With --force both values pass the check of the document and reach the processor. It refuses 40
// and keeps shutter index 4, but takes 999 for the brightness. The later commands still run, and
// the one failure sets the exit status.
TEST_F(HostProgram, ForceSendsTheValueAndTheProcessorRefusesWhatItDoesNotKnow)
{
    const Finished forced = run({"--force", "set", "max_shutter", "40", "set", "brightness", "999", "get",
                                 "max_shutter", "brightness"});
    EXPECT_EQ(forced.status, kLibraryFailure) << forced.err;
    EXPECT_EQ(forced.out, "set: failed (-49)\nset: ok\nmax_shutter: 4\nbrightness: 999\n")
        << "the processor keeps its shutter, the brightness has no range there";
}

TEST_F(HostProgram, OptionValuesAreCheckedAndEchoedTextsAreCut)
{
    // Far longer than any accepted option value, yet below the Linux limit of 131072 bytes for a
    // single argument, so the program can still be started with it.
    const std::string longDetail(100000, 'x');
    const std::string types = "1, 4, 8, 9, 11, 13, 14, 15, 16, 17, 18, 19, 20, 104";
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    // An echoed text is cut to its first 80 characters followed by "...", so a huge argument
    // cannot flood the message. Both spellings, --option VALUE and --option=VALUE, appear because
    // an empty value has to be refused in either form.
    const Row rows[] = {
        {{"--device-type", "-1", "scheme"}, "bad value \"-1\" for --device-type; expected --device-type with a known "
                                            "device type: " + types},
        {{"--device-type=2147483647", "scheme"}, "bad value \"2147483647\" for --device-type; expected --device-type "
                                                 "with a known device type: " + types},
        {{"--device-type", "2"}, "bad value \"2\" for --device-type; expected --device-type with a known device "
                                 "type: " + types},
        {{"--root", "", "scheme"}, "bad value \"\" for --root; expected --root with a directory"},
        {{"--root=", "scheme"}, "bad value \"\" for --root; expected --root with a directory"},
        {{"--console="}, "bad value \"\" for --console; expected --console with a file"},
        {{"--detail", longDetail}, "bad value \"" + longDetail.substr(0, 80) + "...\" for --detail; expected --detail "
                                   "with at most 511 characters"},
        {{"--trace=on"}, "unknown option \"--trace=on\"; expected an option of --help"},
        {{"-x"}, "unknown option \"-x\"; expected an option of --help"},
        {{"--channel"}, "missing value for --channel; expected --channel with its value (see --help)"},
        {{"restore", longDetail}, "restore: no key \"" + longDetail.substr(0, 80) +
                                      "...\"; expected a key number or name (keys lists them)"},
        {{"--model", longDetail, "scheme"},
         "bad value \"" + longDetail.substr(0, 80) + "...\" for --model; expected --model with a one-line text of at "
         "most 128 characters, such as Hi3516CV500"},
        {{"--model", std::string(100, 'm'), "scheme"},
         "the module configuration has no module for hardware model \"" + std::string(80, 'm') + "...\" and code "
         "\"C1\"; expected a --model that " + m_device.path() + "/hd1/moduleConfig/moduleConfig.xml lists"},
        {{"clock", longDetail}, "clock: \"" + longDetail.substr(0, 80) + "...\" is not a time of day; expected "
                                "clock HH:MM|run"},
    };
    const auto before = snapshot(m_device.path());
    for (const Row& row : rows) {
        std::vector<std::string> args{"--root", m_device.path()};
        // The prefix test matches both "--root" and "--root=". Such a row brings its own root
        // option, and with the test's root in front the row would no longer show what an empty
        // root does when given alone.
        if (row.args.front().rfind("--root", 0) == 0)
            args.clear();
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Finished finished = runBare(args);
        EXPECT_EQ(finished.status, kBadInput) << row.message;
        EXPECT_EQ(finished.err, "tarvix-host: " + row.message + "\n");
        EXPECT_EQ(snapshot(m_device.path()), before) << row.message;
    }
    // The default root lies at this place in the home. It would appear here if the program took an
    // empty --root for one that was not given.
    EXPECT_FALSE(fs::exists(m_home + "/device")) << "an empty --root is not the default root";
}

TEST_F(HostProgram, ShortOptionsEqualsFormsAndVersion)
{
    const Finished help = runBare({"-h"});
    EXPECT_EQ(help.status, 0);
    // The full texts are compared, so the short option must give the same help as the long one,
    // not merely some help.
    EXPECT_EQ(help.out, runBare({"--help"}).out);
    EXPECT_NE(help.out.find("--option=VALUE"), std::string::npos);

    // The file starts with type 1 and another model, so the "module 4" checked below can come only
    // from the options.
    m_device.write(kMachineInfo, "DeviceType=1\nHardwareModel=Hi3516CV500\nHardwareCode=D1\n");
    const Finished spaced = run({"--device-type", "4", "--model", "Hi3516AV200", "info"});
    // Uses runBare because run would put the spaced form of --root in front, and the joined form
    // is what is being tried here.
    const Finished joined = runBare({"--root=" + m_device.path(), "--device-type=4", "--model=Hi3516AV200", "info"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out, spaced.out);
    EXPECT_EQ(joined.out.rfind("info: module 4", 0), 0u) << joined.out;

    const Finished version = runBare({"--version"});
    EXPECT_EQ(version.status, 0);
    // The runs above have started the library on this root, so the version file exists. The
    // expected number is read from it, which keeps this test right when the layout version
    // changes.
    const std::string layout = m_device.read(kSchemeDir + std::string("snsversion.cfg"));
    ASSERT_EQ(layout.size(), sizeof(u32));
    u32 written = 0;
    // Copying the bytes avoids reading a number through a pointer into a character buffer, which
    // may not be aligned for it. The size check just above makes sure there are four bytes to
    // copy.
    std::memcpy(&written, layout.data(), sizeof(written));
    EXPECT_EQ(version.out, "tarvix-host " TARVIX_VERSION ", scheme file layout version " + std::to_string(written) +
                               "\n");
}

// Follows the console lines of the library to their three places: the log in the device root on a
// plain run, standard error as well with -v, and a file of the user's choice with --console. The
// answer in standard output stays the same.
TEST_F(HostProgram, LibraryConsoleGoesToTheRootsLogUnlessAsked)
{
    const Finished quiet = run({"get", "brightness"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "") << "a plain run shows no console line";
    EXPECT_EQ(quiet.out, "brightness: 50\n");
    ASSERT_EQ(run({"help", "set"}).status, 0);

    const std::vector<std::string> log = lines(m_device.read("/console.log"));
    std::vector<std::string> headers;
    // A header starts with "== " and stands at the head of each run's part of the log. Two runs so
    // far must give two headers, which also shows that the second run appended and did not start
    // the file anew.
    std::copy_if(log.begin(), log.end(), std::back_inserter(headers),
                 [](const std::string& l) { return l.rfind("== ", 0) == 0; });
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_NE(headers[0].find(" tarvix-host --root " + m_device.path() + " get brightness"), std::string::npos)
        << headers[0];
    EXPECT_NE(headers[1].find(" tarvix-host --root " + m_device.path() + " help set"), std::string::npos);
    // A whole line has to match here. On standard error, with -v, the same line carries the prefix
    // "console: ".
    EXPECT_NE(std::find(log.begin(), log.end(), "@@ out_Parameters = (34,50) @@"), log.end());

    const Finished verbose = run({"-v", "get", "brightness"});
    EXPECT_EQ(verbose.out, "brightness: 50\n");
    EXPECT_NE(verbose.err.find("console: @@ out_Parameters = (34,50) @@\n"), std::string::npos) << verbose.err;

    const std::string own = m_home + "/own.log";
    // Read after the -v run and right before the run with --console, so the comparison at the end
    // covers that last run alone.
    const std::string logged = m_device.read("/console.log");
    ASSERT_EQ(run({"--console", own, "get", "brightness"}).err, "");
    EXPECT_NE(readFileBytes(own).find("@@ out_Parameters = (34,50) @@"), std::string::npos);
    EXPECT_EQ(m_device.read("/console.log"), logged) << "--console takes the place of the root's log";
}

// One command line holds two lists with a frame rate change in between: the word fps ends the keys
// of the first list. At 60 fps the menu of max_shutter ends at index 14, whereas other checks show
// it reaching 17 without that change.
TEST_F(HostProgram, ListShowsRangesDefaultsValuesAndMenuItemsAsTheProcessorAllows)
{
    const Finished listed = run({"set", "(34,61)", "list", "brightness", "wb_mode", "anti_shake_switch", "fps", "60",
                                 "list", "max_shutter"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> out = lines(listed.out);
    // The brightness row shows 50 as default and 61 as current value, which proves the list reads
    // the running values. Rows do not follow the order asked: anti_shake_switch comes before
    // wb_mode. Menus have no step and print "-" in its place.
    const std::vector<std::string> wanted = {
        "set: ok",
        "list: 3 settings (id, name (alias), type, min, max, step, default, value, label)",
        "    34  brightness         slider      0    100    1      50      61  Brightness",
        "  2416  anti_shake_switch  switch      0      1    1       0       0  Anti-shake",
        "   768  wb_mode            menu        0      4    -       0       0  White balance mode",
        "                                0: Auto",
        "                                1: Indoor",
        "                                2: Outdoor",
        "                                3: Sodium lamp",
        "                                4: Manual",
        "fps: 60",
        "list: 1 setting (id, name (alias), type, min, max, step, default, value, label)",
        "    49  max_shutter  menu        0     14    -       4       4  Max shutter",
        "                          0: 1/1 s",
    };
    // Must be an assertion that stops the test, since the next line takes that many entries from
    // the front of the list and would run past the end of a shorter one.
    ASSERT_GE(out.size(), wanted.size()) << listed.out;
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(wanted.size())), wanted);
    EXPECT_EQ(out.back(), "                         14: 1/4000 s") << "at 60 fps the list ends at 14";

    const Finished all = run({"list"});
    EXPECT_EQ(all.out.rfind("list: 70 settings", 0), 0u) << all.out;
}

TEST_F(HostProgram, ResultsByNameAsPairTextsOrAsJson)
{
    // The same commands are run in three output forms. None of the runs flushes, so each starts
    // again from the saved values, and the saturation of 50 is the same in all three.
    const std::vector<std::string> commands = {"set", "(34,60)", "get", "brightness", "saturation", "value", "34"};
    const Finished named = run(commands);
    EXPECT_EQ(named.out, "set: ok\nbrightness: 60\nsaturation: 50\nbrightness: 60\n");

    std::vector<std::string> pairs{"--pairs"};
    pairs.insert(pairs.end(), commands.begin(), commands.end());
    // With --pairs the results of get and value turn into pair texts, while an action such as set
    // still answers "ok".
    EXPECT_EQ(run(pairs).out, "set: ok\nget: (34,60)(2337,50)\nvalue: (34,60)\n");

    std::vector<std::string> json{"--json"};
    json.insert(json.end(), commands.begin(), commands.end());
    json.insert(json.end(), {"list", "2384"});
    // One JSON object on a line for each command. Values are numbers under the key's name, and the
    // missing step of a menu, printed as "-" in the text form, is null here.
    EXPECT_EQ(run(json).out,
              "{\"command\":\"set\",\"text\":\"ok\"}\n"
              "{\"command\":\"get\",\"values\":{\"brightness\":60,\"saturation\":50}}\n"
              "{\"command\":\"value\",\"values\":{\"brightness\":60}}\n"
              "{\"command\":\"list\",\"settings\":[{\"id\":2384,\"name\":\"mirror\",\"type\":\"menu\",\"min\":0,"
              "\"max\":3,\"step\":null,\"default\":0,\"value\":0,\"label\":\"Mirror\",\"items\":[{\"index\":0,"
              "\"label\":\"Off\"},{\"index\":1,\"label\":\"Horizontal\"},{\"index\":2,\"label\":\"Vertical\"},"
              "{\"index\":3,\"label\":\"Both\"}]}]}\n");

    const std::vector<std::string> every = lines(run({"set", "(34,60)", "all"}).out);
    // Guards against an output that stops early. The loop below would pass on a short list, and
    // the two searches alone would not show that other settings are missing.
    ASSERT_GT(every.size(), 60u);
    EXPECT_NE(std::find(every.begin(), every.end(), "brightness: 60"), every.end());
    EXPECT_NE(std::find(every.begin(), every.end(), "scheme_mode: 0"), every.end());
    for (size_t i = 1; i < every.size(); ++i)
        EXPECT_NE(every[i].find(": "), std::string::npos) << every[i];
}

// Whatever a file holds, a JSON result is valid JSON: bytes that are not UTF-8 become U+FFFD,
// control characters are escaped, and a key asked twice is one member.
TEST_F(HostProgram, JsonResultsStayValidForTextsThatAreNotUtf8AndForRepeatedKeys)
{
    // A style document edited by hand in Latin-1 (é as one byte), with a control character.
    const std::string style = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
    const std::string label = "label=\"Mirror\"";
    std::string document = m_device.read(style);
    const size_t at = document.find(label);
    // Stops here if the label is not in the document, as the replacement below would otherwise get
    // an invalid position and throw.
    ASSERT_NE(at, std::string::npos);
    // The byte E9 would open a three-byte character in UTF-8, but the letter r that follows cannot
    // continue one. So just this byte is invalid and the r must survive. The letter r is no hex
    // digit either, so the escape in the literal ends where it should.
    m_device.write(style, document.replace(at, label.size(), "label=\"Mi\xe9roir\x01\""));
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character: one bad byte becomes one
    // such character.
    const std::string replaced = "Mi\xEF\xBF\xBDroir";

    const Finished listed = run({"--json", "list", "2384"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"label\":\"" + replaced + "\\u0001\","), std::string::npos) << listed.out;
    // The printed document holds the control character as an XML reference.
    const Finished printed = run({"--json", "style"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find(replaced), std::string::npos);
    EXPECT_EQ(printed.out.find('\xe9'), std::string::npos);
    // The first line feed found must be the last character, so there is no other one in the whole
    // output.
    EXPECT_EQ(printed.out.find('\n'), printed.out.size() - 1) << "one line: the document's line ends are escaped";

    // Key 34 is asked twice but appears once, at the place of its first mention.
    EXPECT_EQ(run({"--json", "get", "(34,34,2337)"}).out,
              "{\"command\":\"get\",\"values\":{\"brightness\":50,\"saturation\":50}}\n");
}

// The warning goes to standard error and leaves the status at 0, so scripts that read the output
// are not disturbed. It counts the settings of the scheme that is current at the end, and its
// wording changes between "1 setting is" and "2 settings are".
TEST_F(HostProgram, UnsavedChangesAreNamedAtTheEndAndSaveFlushesThem)
{
    const Finished unsaved = run({"set", "(34,60)(2337,40)"});
    EXPECT_EQ(unsaved.status, 0);
    EXPECT_EQ(unsaved.err, "tarvix-host: 2 settings of scheme 0 are not saved (brightness, saturation); --save saves a run's values at its end\n");
    EXPECT_EQ(run({"set", "(34,60)", "flush"}).err, "");
    // The new brightness belongs to scheme 0, but the run ends in scheme 1, for which there is
    // nothing to report.
    EXPECT_EQ(run({"set", "brightness", "61", "scheme", "1"}).err,
              "") << "scheme 1 is current at the end and holds what its file holds";
    EXPECT_EQ(run({}, "scheme 1\nset brightness 62\n").err,
              "tarvix-host: 1 setting of scheme 1 is not saved (brightness); --save saves a run's values at its end\n");

    const Finished saved = run({"--save", "set", "brightness", "64"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    // The saving adds its own result line, as if flush had been typed as the last command, and the
    // warning is gone.
    EXPECT_EQ(saved.out, "set: ok\nflush: ok\n");
    EXPECT_EQ(saved.err, "");
    EXPECT_EQ(valueOf(keyValsOf(scheme(0)), kBrightness), 64);

    // Each channel has its own settings, so one set on both gives two warnings, told apart by the
    // prefix ch1 or ch2.
    const Finished both = run({"--device-type", "19", "--channel", "both", "set", "(34,55)"});
    EXPECT_EQ(both.err, "tarvix-host: ch1 1 setting of scheme 0 is not saved (brightness); --save saves a run's values at its end\n"
                        "tarvix-host: ch2 1 setting of scheme 0 is not saved (brightness); --save saves a run's values at its end\n");
}

TEST_F(HostProgram, MissingRootIsMadeAsAFreshTreeAndOtherDirectoriesAreRefused)
{
    // Neither the directory nor its parent exists, so the program has to make the whole path.
    const std::string missing = m_home + "/new/root";
    const Finished made = runBare({"--root", missing, "scheme"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "tarvix-host: made the device root " + missing + " as a copy of the reference tree\n");
    EXPECT_EQ(made.out, "scheme: 0\n");
    EXPECT_EQ(readFileBytes(missing + kMachineInfo), readFileBytes(std::string(TARVIX_DEVICE_TREE) + kMachineInfo));
    const Finished again = runBare({"--root", missing, "scheme"});
    EXPECT_EQ(again.err, "") << "made only once";
    EXPECT_FALSE(fs::exists(m_home + "/device")) << "the default root is not made";

    // Unlike a missing root, a directory that is already there is not filled, even when it is
    // empty. It has to hold a device tree, and the refusal must leave it empty.
    const std::string empty = m_home + "/empty";
    fs::create_directories(empty);
    const Finished notATree = runBare({"--root", empty, "scheme"});
    EXPECT_EQ(notATree.status, kBadInput);
    EXPECT_EQ(notATree.err, "tarvix-host: cannot read the machine information " + empty + kMachineInfo +
                                "; expected a device tree with " + kMachineInfo + "\n");
    EXPECT_TRUE(fs::is_empty(empty));

    const std::string file = m_home + "/file";
    writeFileBytes(file, "x");
    const Finished notADirectory = runBare({"--root", file, "scheme"});
    EXPECT_EQ(notADirectory.status, kBadInput);
    EXPECT_EQ(notADirectory.err, "tarvix-host: cannot read the device root \"" + file +
                                     "\": not a directory; expected --root with a readable directory holding a "
                                     "device tree\n");
}

TEST_F(HostProgram, InitRootLaysOutATreeTheLibraryRunsOnWithoutAFailedCheck)
{
    const std::string root = m_home + "/workstation";
    const Finished made = runBare({"init-root", root});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "init-root: " + root + "\n");
    // These directories are checked one by one because a snapshot records files alone and would
    // not show an empty directory that is missing.
    for (const char* dir : {"/tmp", "/mnt/mtd/code/config_file", "/mnt/mtd/log", "/mnt/mtd/sign"})
        EXPECT_TRUE(fs::is_directory(root + dir)) << dir;
    const auto before = snapshot(root);

    const Finished again = runBare({"init-root", root});
    EXPECT_EQ(again.status, kBadInput);
    EXPECT_EQ(again.err, "tarvix-host: init-root: " + root +
                             " is already there and not empty; expected init-root with a new or an empty directory\n");
    EXPECT_EQ(runBare({"init-root"}).status, kBadInput);
    EXPECT_EQ(snapshot(root), before);

    // The option -v is needed for the check below: without it the console lines go to the log, and
    // standard error would hold no failed check even if there were one.
    const Finished started = runBare({"--root", root, "-v", "scheme", "flush"});
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(started.err.find("[sensor assert]"), std::string::npos) << started.err;
    EXPECT_FALSE(fs::exists(root + "/mnt/mtd/log/SensorError.log"));
}

// Only the lines the two options stand for change. Serial and HardwareCode keep their text, and
// all four lines keep their order.
TEST_F(HostProgram, DeviceTypeAndModelAreWrittenIntoTheMachineInformation)
{
    m_device.write(kMachineInfo, "DeviceType=1\nSerial=77\nHardwareModel=Hi3516CV500\nHardwareCode=D1\n");
    const Finished finished = run({"--device-type", "4", "--model", "Hi3516AV200", "info"});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.out.rfind("info: module 4, running yes", 0), 0u) << finished.out;
    EXPECT_EQ(m_device.read(kMachineInfo), "DeviceType=4\nSerial=77\nHardwareModel=Hi3516AV200\nHardwareCode=D1\n");
}

TEST_F(HostProgram, DefaultRootIsCopiedOnFirstUseAndKept)
{
    ASSERT_EQ(runBare({"set", "(34,63)", "flush"}).status, 0);
    const std::string root = m_home + "/device";
    EXPECT_EQ(readFileBytes(root + kMachineInfo), readFileBytes(std::string(TARVIX_DEVICE_TREE) + kMachineInfo));
    const Finished later = runBare({"get", "brightness"});
    EXPECT_EQ(later.status, 0) << later.err;
    // If the default root were copied again at each start, this would show the brightness of the
    // reference tree instead of the saved 63.
    EXPECT_EQ(later.out, "brightness: 63\n");
}

// On a two-channel device a command is carried out on channel 1 and then on channel 2 before the
// next command starts, which gives the order of the four result lines. The second channel saves to
// files named sensor-thermal.
TEST_F(HostProgram, BothChannelsRunOnATwoChannelDeviceWithTheirOwnFiles)
{
    const Finished finished = run({"--device-type", "19", "--channel", "both", "set", "(34,55)", "flush"});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.out, "ch1 set: ok\nch2 set: ok\nch1 flush: ok\nch2 flush: ok\n");
    for (const char* name : {"sensor0.cfg", "sensor-thermal0.cfg"}) {
        const std::vector<KeyVal> saved = keyValsOf(m_device.read(kSchemeDir + std::string(name)));
        EXPECT_EQ(valueOf(saved, kBrightness), 55) << name;
    }
    EXPECT_NE(m_device.read(kSchemeDir + std::string("sensor1.cfg")),
              m_device.read(kSchemeDir + std::string("sensor-thermal1.cfg")))
        << "each channel has the files of its own style";
}

TEST_F(HostProgram, TraceShowsLayerCallsAndVideoNotifications)
{
    // mirror after set would be a key of set: flush ends set.
    const Finished finished = run({"--trace", "set", "(34,64)", "flush", "mirror", "1"});
    EXPECT_EQ(finished.status, 0) << finished.err;
    const std::vector<std::string> out = lines(finished.out);
    // Gives the index of a line, or the number of lines if it is not found. The last comparison
    // below therefore proves the mirror result is there, and because the indices must rise
    // strictly up to it, the three earlier lines are proved present too.
    const auto at = [&out](const std::string& line) { return std::find(out.begin(), out.end(), line) - out.begin(); };
    const auto setCall = at("ia(0): set 34 = 64 -> 0");
    const auto setResult = at("set: ok");
    const auto notified = at("video(1): 2384 = 1");
    const auto mirrorResult = at("mirror 1: applied and saved");
    EXPECT_LT(setCall, setResult) << finished.out;
    EXPECT_LT(setResult, notified) << finished.out;
    EXPECT_LT(notified, mirrorResult) << finished.out;
    EXPECT_LT(mirrorResult, static_cast<std::ptrdiff_t>(out.size())) << finished.out;
}

TEST_F(HostProgram, HelpAndTheHelpCommandListEveryCommand)
{
    const Finished usage = runBare({"--help"});
    EXPECT_EQ(usage.status, 0);
    // The list in --help is the reference for the rest of the test. The fixed names guard against
    // an empty or shortened list, which would make the comparisons further down pass with little
    // to compare.
    const std::vector<std::string> names = commandNames(after(usage.out, "Commands:\n"));
    for (const char* wanted : {"set", "get", "all", "scheme", "mode", "flush", "restore", "restore-ae", "reset-last",
                               "factory-reset", "style", "range", "status", "check", "zoom", "focus", "iris", "shutter",
                               "ir", "white", "mirror", "dn", "keys", "help", "day", "night", "fps", "clock", "wait"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted << " missing from --help";

    // A bare help goes last: "help help" would be read as the help of help.
    std::vector<std::string> helps;
    // Builds one long command line, such as "help set help get", so a single run shows the help of
    // all commands.
    for (const std::string& name : names) {
        helps.push_back("help");
        helps.push_back(name);
    }
    helps.push_back("help");
    const Finished listed = run(helps);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(commandNames(after(listed.out, "commands:\n")), names);
    const std::vector<std::string> out = lines(listed.out);
    for (const std::string& name : names) {
        // The name must be followed by a space or the end of the line. With a plain prefix test,
        // "help: restore-ae" would count as the help of restore.
        const bool shown = std::any_of(out.begin(), out.end(),
                                       [&name](const std::string& l) { return l.rfind("help: " + name + " ", 0) == 0 ||
                                                                              l == "help: " + name; });
        EXPECT_TRUE(shown) << "help " << name;
    }
}

TEST_F(HostProgram, TourRunsOnATemporaryDeviceAndRemovesIt)
{
    const Finished finished = runBare({"demo"});
    EXPECT_EQ(finished.status, 0) << finished.err;
    // Each text is a stretch of the transcript with the typed commands after "> " and their
    // results, so the order is checked along with the wording. The last one shows the shutter
    // range shrink from 0 to 17 down to 0 to 14 when the frame rate becomes 60.
    for (const char* shown : {"> night\nscene: night\n> wait 2\nwait: 2 s\n> dn\ndn: night\n> scheme\nscheme: 1\n",
                              "> day\nscene: day\n> wait 2\nwait: 2 s\n> scheme\nscheme: 0\n",
                              "> factory-reset\nfactory-reset: ok\n> scheme\nscheme: 0\n",
                              "at 60 fps it offers the max shutter indices 0 to 14 only, so the three shortest "
                              "exposures (1/10000 s and shorter) leave the menu.\n"
                              "> range max_shutter\nrange: default 6, allowed 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n"
                              "> fps 60\nfps: 60\n"
                              "> range max_shutter\nrange: default 4, allowed 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n"})
        EXPECT_NE(finished.out.find(shown), std::string::npos) << shown << "\nin\n" << finished.out;
    EXPECT_EQ(finished.out.find("<item index=\"15\" label=\"1/10000\""), std::string::npos)
        << "the menu the page gets at 60 fps has no 1/10000";
    EXPECT_NE(finished.out.find("<item index=\"14\" label=\"1/4000\""), std::string::npos);
    EXPECT_EQ(finished.err, "") << "the tour narrates without the library's console";
    // Both the default device root and temporary files would land in this home, so no entries at
    // all means that the tour removed its device and made no default one.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_home), fs::directory_iterator()), 0) << "temporary device left";
}

TEST_F(HostProgram, PromptReportsBadInputAndGoesOn)
{
    // Sends the library's console lines to /dev/null. The home variable keeps the prompt history
    // out of the real user's home.
    ProcessCommand command =
        programCommand({"--root", m_device.path(), "--console", "/dev/null"}, {{"TARVIX_HOST_HOME", m_home}});
    // On a terminal, output and error arrive as one stream, so the refusal is searched for in the
    // output. That single stream is also what makes the order of refusal and later result visible.
    // Unlike a script, the prompt runs what follows a bad line and ends with status 0.
    command.terminal = true;
    command.input = "frobnicate\nscheme\nquit\n";
    Process prompt(command);
    const Finished finished = prompt.finish();
    const std::string& seen = finished.out;
    EXPECT_EQ(finished.status, 0) << seen;
    const size_t bad = seen.find("tarvix-host: unknown command \"frobnicate\"");
    const size_t result = seen.find("scheme: 0");
    EXPECT_NE(bad, std::string::npos) << seen;
    EXPECT_NE(result, std::string::npos) << seen;
    EXPECT_LT(bad, result) << seen;
}

// Exports changed schemes, resets the device and imports the file again. The comparison is by
// bytes, so it covers all records of a scheme and not just the ones that were changed.
TEST_F(HostProgram, TuningFileRoundTripGivesByteIdenticalSchemeFiles)
{
    const std::string tuning = m_home + "/tuning.txt";
    const Finished tuned = run({"set", "(34,70)(8000,1)", "flush", "scheme", "2", "set", "saturation", "30", "flush",
                                "mode", "1", "export", tuning, "diff", "0", "2"});
    ASSERT_EQ(tuned.status, 0) << tuned.err;
    EXPECT_NE(tuned.out.find("export: " + tuning + ", the mode and 4 saved schemes\n"
                             "diff: 2 settings differ between scheme 0 and scheme 2\n"
                             "brightness: 70 in scheme 0, 50 in scheme 2\n"
                             "saturation: 50 in scheme 0, 30 in scheme 2\n"),
              std::string::npos)
        << tuned.out;
    const std::string text = readFileBytes(tuning);
    // The line feed in front ties each text to the start of a line, so "brightness = 70" cannot be
    // found inside a longer name.
    for (const char* line : {"\nmode = 1\n", "\n[scheme 0]\nscheme_mode = 1  # 8000\n", "\nbrightness = 70  # 34\n",
                             "\n[scheme 3]\n", "\nsaturation = 30  # 2337\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    std::vector<std::string> saved;
    for (int s = 0; s < 4; ++s)
        saved.push_back(scheme(s));

    ASSERT_EQ(run({"factory-reset"}).status, 0);
    // Makes sure the reset really took the values away. Otherwise the comparison after the import
    // would pass even if the import did nothing.
    EXPECT_NE(scheme(0), saved[0]);
    const Finished imported = run({"import", tuning, "mode", "diff", "0", "4"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("import: 4 schemes applied and saved\nmode: 1\n"
                                "diff: 2 settings differ between scheme 0 and scheme 4\n"),
              std::string::npos)
        << imported.out;
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(scheme(s), saved[static_cast<size_t>(s)]) << "scheme " << s;
}

// The mark has to stand at the end of a line in the help of commands that write the scheme files
// by themselves, and has to be absent for the others. Both directions are compared, so a mark on
// set fails just like a missing one on flush.
TEST_F(HostProgram, HelpMarksTheCommandsThatSave)
{
    const struct {
        const char* command;
        bool saves;
    } rows[] = {
        {"flush", true}, {"mirror", true}, {"import", true}, {"factory-reset", true},
        {"set", false},  {"scheme", false}, {"export", false},
    };
    for (const auto& row : rows) {
        const Finished finished = run({"help", row.command});
        ASSERT_EQ(finished.status, 0) << finished.err;
        EXPECT_EQ(finished.out.find(" (saves)\n") != std::string::npos, row.saves) << finished.out;
    }
}

TEST_F(HostProgram, BadTuningFileIsRefusedByLineAndChangesNothing)
{
    ASSERT_EQ(run({"scheme"}).status, 0);
    const std::string tuning = m_home + "/tuning.txt";
    const std::string lead = "import: " + tuning + " line ";
    const std::string expected = "; expected a tuning file as export writes it";
    const struct {
        const char* text;
        std::string message;
    } rows[] = {
        {"[scheme 0]\nbrightness = 70\nbrightnes = 1\n", lead + "3: no key \"brightnes\" (did you mean brightness?)" + expected},
        {"# comment\n\n[scheme 9]\n", lead + "3: \"[scheme 9]\" is not a user scheme \"[scheme N]\", N from 0 to 3" +
                                          expected},
        {"brightness = 1\n", lead + "1: \"brightness\" comes before any \"[scheme N]\"" + expected},
        {"mode = 2\n", lead + "1: the mode is 0 or 1, not 2" + expected},
        {"[scheme 0]\nbrightness: 1\n",
         lead + "2: \"brightness: 1\" is neither \"[scheme N]\" nor \"name = value\"" + expected},
        {"[scheme 0]\nbrightness = x  # 34\n", lead + "2: \"x\" is not a number" + expected},
        {"[scheme 1]\n[scheme 1]\n", lead + "2: scheme 1 comes twice" + expected},
        {"[scheme 0]\nsaturation = 40\nbrightness = 999\n",
         lead + "3: brightness (34) takes 0..100, not 999; expected a value the settings document allows (list shows "
                "them), or --force"},
    };
    const auto before = snapshot(m_device.path());
    for (const auto& row : rows) {
        // The tuning file lies in the home and not in the device root, so rewriting it for each
        // row does not disturb the snapshot comparison.
        writeFileBytes(tuning, row.text);
        const Finished finished = run({"import", tuning});
        EXPECT_EQ(finished.status, kBadInput) << row.text;
        EXPECT_EQ(finished.err, "tarvix-host: " + row.message + "\n") << row.text;
        EXPECT_EQ(finished.out, "") << row.text;
        EXPECT_EQ(snapshot(m_device.path()), before) << row.text;
    }
    const Finished missing = run({"import", m_home + "/none.txt"});
    EXPECT_EQ(missing.status, kBadInput);
    EXPECT_EQ(missing.err, "tarvix-host: import: cannot read \"" + m_home +
                               "/none.txt\": No such file or directory; expected import FILE\n");
}

TEST_F(HostProgram, DiffComparesTuningFilesAndSchemesWithFiles)
{
    const std::string a = m_home + "/a.txt";
    const std::string b = m_home + "/b.txt";
    // One run makes both files. The first holds brightness 70 in scheme 0 and saturation 50 in
    // scheme 2, the second 40 and 30. The device ends up in the state of the second file, which is
    // why the row comparing that file with scheme 0 finds no difference.
    ASSERT_EQ(run({"set", "brightness", "70", "flush", "export", a, "scheme", "2", "set", "saturation", "30", "flush",
                   "scheme", "0", "set", "brightness", "40", "flush", "export", b})
                  .status,
              0);
    const struct {
        std::vector<std::string> words;
        std::string out;
    } rows[] = {
        // Two whole files: scheme by scheme.
        {{a, b},
         "diff: 1 setting differs between " + a + " scheme 0 and " + b + " scheme 0\n"
         "brightness: 70 in " + a + " scheme 0, 40 in " + b + " scheme 0\n"
         "diff: 0 settings differ between " + a + " scheme 1 and " + b + " scheme 1\n"
         "diff: 1 setting differs between " + a + " scheme 2 and " + b + " scheme 2\n"
         "saturation: 50 in " + a + " scheme 2, 30 in " + b + " scheme 2\n"
         "diff: 0 settings differ between " + a + " scheme 3 and " + b + " scheme 3\n"},
        // A scheme against a whole file: the file's scheme of that number.
        {{"0", a},
         "diff: 1 setting differs between scheme 0 and " + a + " scheme 0\n"
         "brightness: 40 in scheme 0, 70 in " + a + " scheme 0\n"},
        {{b, "0"}, "diff: 0 settings differ between " + b + " scheme 0 and scheme 0\n"},
        // FILE:N names one scheme, of any number.
        {{a + ":2", "2"},
         "diff: 1 setting differs between " + a + " scheme 2 and scheme 2\n"
         "saturation: 50 in " + a + " scheme 2, 30 in scheme 2\n"},
        {{b + ":2", a + ":1"},
         "diff: 1 setting differs between " + b + " scheme 2 and " + a + " scheme 1\n"
         "saturation: 30 in " + b + " scheme 2, 50 in " + a + " scheme 1\n"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> words{"diff"};
        words.insert(words.end(), row.words.begin(), row.words.end());
        const Finished finished = run(words);
        EXPECT_EQ(finished.status, 0) << finished.err;
        EXPECT_EQ(finished.out, row.out) << row.words[0] << " " << row.words[1];
    }

    writeFileBytes(m_home + "/bad.txt", "[scheme 0]\nbrightnes = 1\n");
    // In each of these rows the second side is at fault: a scheme number the file does not hold, a
    // missing file, a file with a bad line, and a device scheme outside the range.
    const struct {
        std::vector<std::string> words;
        std::string err;
    } refused[] = {
        {{"0", a + ":9"}, "diff: \"" + a + "\" holds no scheme 9; expected diff A B"},
        {{"0", m_home + "/none.txt"},
         "diff: cannot read \"" + m_home + "/none.txt\": No such file or directory; expected diff A B"},
        {{"0", m_home + "/bad.txt"}, "diff: " + m_home + "/bad.txt line 2: no key \"brightnes\" (did you mean "
                                     "brightness?); expected a tuning file as export writes it"},
        {{"0", "9"}, "diff: scheme 9 is outside 0 to 4; expected diff A B"},
    };
    for (const auto& row : refused) {
        const Finished finished = run({"diff", row.words[0], row.words[1]});
        EXPECT_EQ(finished.status, kBadInput) << row.words[1];
        EXPECT_EQ(finished.err, "tarvix-host: " + row.err + "\n") << row.words[1];
        EXPECT_EQ(finished.out, "") << row.words[1];
    }
}

// The program at a prompt on a pseudo-terminal: what is typed, and what the terminal shows.
class PromptSession {
public:
    PromptSession(const std::string& root, const std::string& home)
        : m_process(terminalCommand(root, home))
    {
    }
    // Check this before the first wait, so a program that could not be started is reported as that
    // and not as a missing prompt.
    bool started() const { return m_process.started(); }

    // Sends the characters as they are and adds no line end. A test includes "\n" to run a line,
    // "\t" to complete a word and "\x03" for Ctrl-C.
    void type(const std::string& keys) { m_process.write(keys); }
    // Reads until text shows after what earlier waits consumed; false at end or after the guard.
    bool waitFor(const std::string& text) { return m_process.waitFor(text); }
    // Everything until the program ends, and its exit status.
    int end() { return m_process.finish().status; }
    void killHard() { m_process.kill(); }
    // All output since the start, including what earlier waits have passed over. That makes it
    // right for failure messages and for checking that some text did not appear anywhere.
    std::string seen() const { return m_process.output(); }

private:
    // Static because it runs in the constructor's initializer, before m_process exists. A dumb
    // terminal is one without cursor movement, which keeps control sequences from breaking up the
    // texts that the tests wait for.
    static ProcessCommand terminalCommand(const std::string& root, const std::string& home)
    {
        ProcessCommand command = programCommand({"--root", root}, {{"TARVIX_HOST_HOME", home}, {"TERM", "dumb"}});
        command.terminal = true;
        return command;
    }

    Process m_process;
};

TEST_F(HostProgram, PromptTabCompletesCommandsSubcommandsAndKeys)
{
    PromptSession prompt(m_device.path(), m_home);
    ASSERT_TRUE(prompt.started());
    ASSERT_TRUE(prompt.waitFor("tarvix> "));
    // The keys typed up to the tab, the text that must then show, and the start of the result once
    // the line is run. The result proves that the completed word really is in the line and was not
    // just displayed.
    const struct {
        const char* typed;
        const char* completed;
        const char* result;
    } rows[] = {
        {"sche\t", "scheme ", "scheme: 0"},
        {"get bright\t", "get brightness ", "brightness: 50"},
        {"get brightness satu\t", "saturation ", "saturation: 50"},
        {"zoom g\t", "get ", "zoom: "},
        {"help fl\t", "flush ", "help: flush"},
        // After a key of set, its values: a menu's labels (case ignored) and a switch's 0 and 1.
        {"set wb_mode man\t", "Manual ", "set: ok"},
        {"set wb_mode So\t", "Sodium ", "set: ok"},
        {"set wb_mode \t\t", "Auto", "set: missing a value after"},
        {"set defog 1\t", "set defog 1 ", "set: ok"},
        // Keys by alias, and only those the document shows.
        {"set defo\t", "set defo", "set: missing a value after \"defog\""},
        {"set empt\t", "set empt", "no key \"empt\""},
        // A slider's range as a hint; the line stays as typed.
        {"set brightness \t", "brightness takes 0 to 100 (Brightness)", "set: missing a value after"},
        {"set brightness 60 satur\t", "saturation ", "set: missing a value after"},
        // Refused for its missing port, or in a build without the server for that.
        {"serve --po\t", "--port ", "tarvix-host: serve: "},
    };
    for (const auto& row : rows) {
        // The steps have to be in this order: the line end is sent after the completion has shown,
        // and the next row starts after a new prompt. Each wait searches behind the previous one,
        // so a lost prompt would shift all later rows, and the last check therefore ends the test.
        prompt.type(row.typed);
        EXPECT_TRUE(prompt.waitFor(row.completed)) << row.typed << " in " << prompt.seen();
        prompt.type("\n");
        EXPECT_TRUE(prompt.waitFor(row.result)) << row.typed << " in " << prompt.seen();
        ASSERT_TRUE(prompt.waitFor("tarvix> "));
    }
    // The values set above are not saved: the first quit says so and stays.
    prompt.type("quit\n");
    ASSERT_TRUE(prompt.waitFor("not saved")) << prompt.seen();
    prompt.type("quit\n");
    EXPECT_EQ(prompt.end(), 0);
    EXPECT_EQ(prompt.seen().find("unknown command"), std::string::npos) << prompt.seen();
}

// At the prompt, where no option can be typed, a refused value names the prompt's own way to force.
TEST_F(HostProgram, PromptRefusalNamesTheRemedyOfThePrompt)
{
    PromptSession prompt(m_device.path(), m_home);
    ASSERT_TRUE(prompt.started());
    ASSERT_TRUE(prompt.waitFor("tarvix> "));
    prompt.type("set brightness 999\n");
    EXPECT_TRUE(prompt.waitFor("takes 0..100, not 999")) << prompt.seen();
    EXPECT_TRUE(prompt.waitFor("or a prompt started with tarvix-host --force")) << prompt.seen();
    ASSERT_TRUE(prompt.waitFor("tarvix> "));
    // The refused value changed nothing, so there is nothing unsaved and the first quit already
    // leaves.
    prompt.type("quit\n");
    EXPECT_EQ(prompt.end(), 0);
    EXPECT_EQ(prompt.seen().find("or --force"), std::string::npos) << prompt.seen();
}

TEST_F(HostProgram, PromptCtrlCCancelsTheLineAndAWaitAndGoesOn)
{
    PromptSession prompt(m_device.path(), m_home);
    ASSERT_TRUE(prompt.started());
    ASSERT_TRUE(prompt.waitFor("tarvix> "));
    prompt.type("frob");
    // Waits for the echo, so the characters are already in the prompt's line when Ctrl-C arrives.
    ASSERT_TRUE(prompt.waitFor("frob"));
    prompt.type("\x03");
    ASSERT_TRUE(prompt.waitFor("tarvix> ")) << prompt.seen();
    // If the cancelled text were still in the line, this would run "frobscheme" and be answered
    // with an unknown command, which the last check of the test rules out.
    prompt.type("scheme\n");
    EXPECT_TRUE(prompt.waitFor("scheme: 0")) << prompt.seen();

    // Typed at the prompt, the line's echo ends before the command runs, so Ctrl-C after it
    // reaches the wait (typed ahead, the terminal would echo it and drop it at Ctrl-C).
    ASSERT_TRUE(prompt.waitFor("tarvix> "));
    prompt.type("wait 600\n");
    // The terminal shows a line feed as carriage return and line feed, hence "\r\n" in the text
    // waited for.
    ASSERT_TRUE(prompt.waitFor("wait 600\r\n")) << prompt.seen();
    prompt.type("\x03");
    EXPECT_TRUE(prompt.waitFor("wait: cancelled")) << prompt.seen();
    ASSERT_TRUE(prompt.waitFor("tarvix> "));
    prompt.type("quit\n");
    EXPECT_EQ(prompt.end(), 0);
    EXPECT_EQ(prompt.seen().find("unknown command"), std::string::npos) << prompt.seen();
}

TEST_F(HostProgram, PromptKeepsItsHistoryHoweverItEndsAndWarnsOfUnsavedValuesAtQuit)
{
    const std::string history = m_home + "/history";
    {
        PromptSession prompt(m_device.path(), m_home);
        ASSERT_TRUE(prompt.started());
        prompt.type("set brightness 61\n");
        ASSERT_TRUE(prompt.waitFor("set: ok"));
        // The first quit names what is not saved and stays; the one right after it leaves.
        prompt.type("quit\n");
        ASSERT_TRUE(prompt.waitFor("tarvix-host: 1 setting of scheme 0 is not saved (brightness); flush saves them, "
                                   "quit again leaves without"))
            << prompt.seen();
        ASSERT_TRUE(prompt.waitFor("tarvix> "));
        prompt.type("quit\n");
        EXPECT_EQ(prompt.end(), 0);
    }
    // Repeated lines are kept, so both quits are in the file, the refused one as well as the one
    // that left.
    EXPECT_EQ(lines(readFileBytes(history)), (std::vector<std::string>{"set brightness 61", "quit", "quit"}));
    {
        PromptSession prompt(m_device.path(), m_home);
        ASSERT_TRUE(prompt.started());
        // A line that names a password stays out of the history file.
        prompt.type("serve --onvif-user admin\n");
        ASSERT_TRUE(prompt.waitFor("NAME:PASSWORD")) << prompt.seen();
        prompt.type("scheme\n");
        // Waiting for the result makes sure the line was taken before the program is killed.
        // Finding "scheme" in the file afterwards shows that the history does not depend on an
        // orderly end.
        ASSERT_TRUE(prompt.waitFor("scheme: 0"));
        prompt.killHard();
    }
    EXPECT_EQ(lines(readFileBytes(history)),
              (std::vector<std::string>{"set brightness 61", "quit", "quit", "scheme"}));
}

// A FIFO or a device where the program reads or writes a file of its own or the user's: refused
// at once, never waited on (the hang guard would end a waiting program).
TEST_F(HostProgram, SpecialFilesWhereTheProgramReadsOrWritesAreRefusedAtOnce)
{
    // Opening a FIFO normally blocks until the other end is opened too, and nobody opens it here,
    // so a program that just opened it would hang. The link to /dev/zero stands for the opposite
    // case, a source that does not end.
    const std::string fifo = m_home + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // snapshot reads the format from the name.
    const std::string pngFifo = m_home + "/fifo.png";
    ASSERT_EQ(mkfifo(pngFifo.c_str(), 0600), 0);
    const std::string zero = m_home + "/zero";
    fs::create_symlink("/dev/zero", zero);
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string said; // in standard output or error
    };
    // What the program would read, and its console file, are refused as bad input with status 2. A
    // target it cannot write makes the command itself fail with status 1.
    const Row rows[] = {
        {{"--console", fifo, "scheme"}, kBadInput, "cannot open the console file \"" + fifo + "\""},
        {{"import", fifo}, kBadInput, "import: cannot read \"" + fifo + "\": not a regular file"},
        {{"import", zero}, kBadInput, "import: cannot read \"" + zero + "\": not a regular file"},
        {{"export", fifo}, kLibraryFailure, "export: failed (cannot write \"" + fifo + "\": not a regular file)"},
        {{"snapshot", pngFifo}, kLibraryFailure, "snapshot: failed"},
    };
    for (const Row& row : rows) {
        const Finished finished = run(row.args);
        EXPECT_EQ(finished.status, row.status) << row.said << "\n" << finished.err;
        EXPECT_NE((finished.out + finished.err).find(row.said), std::string::npos) << finished.out << finished.err;
        // Shows that the refusal left the FIFO in place and did not put a regular file where it
        // stood.
        EXPECT_TRUE(fs::is_fifo(fifo)) << row.said;
        EXPECT_TRUE(fs::is_fifo(pngFifo)) << row.said;
    }
    // The root's own log as a FIFO or a link: the run goes on without it and leaves it as it is.
    const std::string log = m_device.path() + "/console.log";
    // The tree may already have a log, and neither mkfifo nor the link further down can be made
    // over an existing name.
    fs::remove(log);
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    const Finished withFifo = run({"get", "brightness"});
    EXPECT_EQ(withFifo.status, 0) << withFifo.err;
    EXPECT_EQ(withFifo.out, "brightness: 50\n");
    EXPECT_TRUE(fs::is_fifo(log));
    fs::remove(log);
    const std::string outside = m_home + "/outside.log";
    writeFileBytes(outside, "outside\n");
    fs::create_symlink(outside, log);
    EXPECT_EQ(run({"get", "brightness"}).status, 0);
    EXPECT_EQ(readFileBytes(outside), "outside\n") << "the log was written through a link";
}

// Covers what may stand at the target of an export: a regular file is replaced, a link is replaced
// by a regular file while the file it pointed to keeps its text, and a directory is refused and
// stays.
TEST_F(HostProgram, ExportReplacesWhatStandsAtItsTargetAndNeverWritesThroughALink)
{
    const std::string target = m_home + "/tuning.txt";
    ASSERT_EQ(run({"export", target}).status, 0);
    const std::string first = readFileBytes(target);
    const Finished again = run({"set", "brightness", "61", "flush", "export", target});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(readFileBytes(target), first) << "the second export was not written";
    EXPECT_NE(readFileBytes(target).find("\nbrightness = 61  # 34\n"), std::string::npos);

    const std::string outside = m_home + "/outside.txt";
    const std::string link = m_home + "/link.txt";
    writeFileBytes(outside, "outside\n");
    fs::create_symlink(outside, link);
    EXPECT_EQ(run({"export", link}).status, 0);
    EXPECT_EQ(readFileBytes(outside), "outside\n") << "written through the link";
    EXPECT_FALSE(fs::is_symlink(link));
    // No setting changed between the two exports, so the file that took the link's place must
    // equal the earlier one byte for byte.
    EXPECT_EQ(readFileBytes(link), readFileBytes(target));

    const std::string dir = m_home + "/dir";
    fs::create_directory(dir);
    EXPECT_EQ(run({"export", dir}).status, kLibraryFailure);
    EXPECT_TRUE(fs::is_directory(dir));
    // An export, whether it worked or failed, must leave no temporary file behind in the target's
    // directory.
    for (const auto& entry : fs::directory_iterator(m_home))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "left " << entry.path();
}

TEST_F(HostProgram, TuningFilesEndWithAMarkerAndOneCutShortIsRefused)
{
    const std::string tuning = m_home + "/tuning.txt";
    ASSERT_EQ(run({"set", "brightness", "61", "flush", "export", tuning}).status, 0);
    const std::string text = readFileBytes(tuning);
    const std::string formatLine = "# tarvix-host tuning file, format 2\n";
    const std::string marker = "# end of the tuning file\n";
    // The cuts and replacements below count on these two lines standing exactly at the start and
    // the end of the file.
    ASSERT_EQ(text.rfind(formatLine, 0), 0u) << text;
    ASSERT_GT(text.size(), marker.size());
    ASSERT_EQ(text.substr(text.size() - marker.size()), marker);
    // The device now holds 62 while the file holds 61, so an import that applied even part of the
    // file would change the tree.
    ASSERT_EQ(run({"set", "brightness", "62", "flush"}).status, 0);

    const auto before = snapshot(m_device.path());
    const size_t scheme1 = text.find("[scheme 1]");
    // The cuts fall after the format line, before the heading of scheme 1, after that heading, and
    // before the end marker. Each leaves whole, well-formed lines, so nothing but the missing
    // marker can tell that the file is incomplete.
    const size_t cuts[] = {formatLine.size(), text.rfind('\n', scheme1 - 1) + 1, text.find('\n', scheme1) + 1,
                           text.size() - marker.size()};
    for (const size_t cut : cuts) {
        writeFileBytes(tuning, text.substr(0, cut));
        const Finished finished = run({"import", tuning});
        EXPECT_EQ(finished.status, kBadInput) << cut;
        EXPECT_NE(finished.err.find("ends without \"# end of the tuning file\": it was cut short"), std::string::npos)
            << finished.err;
        EXPECT_EQ(snapshot(m_device.path()), before) << cut;
    }
    writeFileBytes(tuning, text + "brightness = 1\n");
    EXPECT_NE(run({"import", tuning}).err.find("text after \"# end of the tuning file\""), std::string::npos);
    writeFileBytes(tuning, "# tarvix-host tuning file, format 3\n" + text.substr(formatLine.size()));
    EXPECT_NE(run({"import", tuning}).err.find("is a format this program does not read"), std::string::npos);
    EXPECT_EQ(snapshot(m_device.path()), before);

    // The first format had neither line: still imported, with a warning.
    writeFileBytes(tuning, text.substr(formatLine.size(), text.size() - formatLine.size() - marker.size()));
    const Finished old = run({"import", tuning, "get", "brightness"});
    EXPECT_EQ(old.status, 0) << old.err;
    EXPECT_NE(old.out.find("import: 4 schemes applied and saved\nbrightness: 61\n"), std::string::npos) << old.out;
    EXPECT_NE(old.err.find("it cannot be checked for being cut short"), std::string::npos) << old.err;
}

// The scheme files as they stand: bytes, or missing.
std::map<std::string, std::optional<std::string>> schemeState(const std::string& root, int schemes)
{
    std::map<std::string, std::optional<std::string>> state;
    for (int s = 0; s < schemes; ++s) {
        const std::string file = root + kSchemeDir + "sensor" + std::to_string(s) + ".cfg";
        // A missing file and an empty one are kept apart, so a scheme file that vanished or
        // appeared counts as a change.
        state[file] = fs::exists(file) ? std::optional<std::string>(readFileBytes(file)) : std::nullopt;
    }
    return state;
}

// The counterpart of schemeState: writes back the recorded bytes and removes files that were
// missing at that time, so the next attempt starts from the same state.
void putState(const std::map<std::string, std::optional<std::string>>& state)
{
    for (const auto& [file, bytes] : state) {
        if (bytes)
            writeFileBytes(file, *bytes);
        else
            fs::remove(file);
    }
}

// Killed the moment its first scheme file has changed, an import leaves (after the next start)
// every scheme as before; one that got through leaves every scheme new.
TEST_F(HostProgram, AKilledImportLeavesEveryOldSchemeOrEveryNewOne)
{
    constexpr int kSchemes = 4;
    constexpr int kMaxAttempts = 200;
    const std::string tuning = m_home + "/tuning.txt";
    std::string text = "# tarvix-host tuning file, format 2\n";
    // The values differ from scheme to scheme, 71 and 31 in scheme 0 up to 74 and 34 in scheme 3,
    // so files mixed up between schemes would not match the expected state.
    for (int s = 0; s < kSchemes; ++s)
        text += "[scheme " + std::to_string(s) + "]\nbrightness = " + std::to_string(71 + s) + "\nsaturation = " +
                std::to_string(31 + s) + "\n";
    writeFileBytes(tuning, text + "# end of the tuning file\n");
    // A start saves the schemes it does not find; from then on a start leaves the files as they are.
    ASSERT_EQ(run({"scheme"}).status, 0);
    const auto old = schemeState(m_device.path(), kSchemes);
    // A complete import gives the exact bytes of the new state. The old files are then put back,
    // so that the attempts below begin where this one did.
    ASSERT_EQ(run({"import", tuning}).status, 0);
    const auto imported = schemeState(m_device.path(), kSchemes);
    putState(old);

    int cutMidway = 0;
    // Where the kill lands depends on timing, so the import is repeated until one kill falls
    // between two scheme files, at most 200 times.
    for (int attempt = 0; attempt < kMaxAttempts && cutMidway == 0; ++attempt) {
        Process importing(programCommand({"--root", m_device.path(), "import", tuning}, {{"TARVIX_HOST_HOME", m_home}}));
        ASSERT_TRUE(importing.started());
        // Waits for the first changed file (or the end of the run), then kills at once; the look
        // at the end leaves the child for the runner to reap.
        siginfo_t info{};
        // Polls the files without a pause, because the time between two writes is short. While the
        // child is still running, waitid returns 0 and leaves the process number in info at 0.
        // WNOWAIT keeps an ended child waitable.
        while (schemeState(m_device.path(), kSchemes) == old &&
               waitid(P_PID, static_cast<id_t>(importing.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0) {
        }
        importing.kill();
        const auto killed = schemeState(m_device.path(), kSchemes);
        int changed = 0;
        for (const auto& [file, bytes] : killed)
            changed += bytes != old.at(file) ? 1 : 0;
        // One to three changed files mean the import was cut in the middle. With none or all four
        // the kill came too early or too late, and the loop goes on.
        cutMidway += changed > 0 && changed < kSchemes ? 1 : 0;
        // This start is part of the guarantee: it is what brings a half-written set of files back
        // to one state. The check after it accepts all old or all new files, but no mixture.
        ASSERT_EQ(run({"scheme"}).status, 0);
        const auto after = schemeState(m_device.path(), kSchemes);
        EXPECT_TRUE(after == old || after == imported) << "attempt " << attempt << ": " << changed << " changed";
        putState(old);
    }
    // Without such a hit the attempts would have proved nothing about an interrupted import, so
    // their absence is a failure too.
    EXPECT_EQ(cutMidway, 1) << "no kill landed between two scheme files";
}

TEST_F(HostProgram, ConsoleLogIsRotatedAtItsCap)
{
    constexpr size_t kCap = 1 << 20;
    const std::string log = m_device.path() + "/console.log";
    // 1048476 characters and a line feed are 1048477 bytes, 99 below the cap of 1048576. The file
    // itself is still within the limit, but the lines of one more run do not fit.
    const std::string nearlyFull = std::string(kCap - 100, 'x') + "\n";
    writeFileBytes(log, nearlyFull);
    ASSERT_EQ(run({"get", "brightness"}).status, 0);
    // The old log moves as a whole, without a single line of the new run, and the new file starts
    // with that run's header.
    EXPECT_EQ(readFileBytes(log + ".1"), nearlyFull);
    const std::string fresh = readFileBytes(log);
    EXPECT_EQ(fresh.rfind("== ", 0), 0u) << fresh.substr(0, 200);
    EXPECT_LE(fresh.size(), kCap);
    // A second rotation replaces the first one's file: two files at most.
    writeFileBytes(log, nearlyFull + "y\n");
    ASSERT_EQ(run({"get", "brightness"}).status, 0);
    EXPECT_EQ(readFileBytes(log + ".1"), nearlyFull + "y\n");
    EXPECT_FALSE(fs::exists(log + ".2"));
}

} // namespace

// The user's words: what a user typed and the line it gave, one row each. A line is found in
// standard output or standard error; the status is checked too.
TEST_F(HostProgram, SpeaksTheUsersWords)
{
    // The line has to match in full and may be in either stream, while the rest of the output is
    // free. That way a row names just the one line that matters to the user.
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string line;
    };
    const std::string badValue = "; expected a value the settings document allows (list shows them)";
    // A menu value may be an index, a label or the start of a label: "sod" gives 3 and "1/25"
    // gives 4. After set, mirror is read as a further key and not as the command, so "get
    // KEY_MIRROR" shows 1. An alias such as defog is accepted, and the result uses the main name.
    const Row rows[] = {
        {{"set", "wb_mode", "Manual", "get", "wb_mode"}, 0, "wb_mode: 4"},
        {{"set", "wb_mode", "sod", "get", "wb_mode"}, 0, "wb_mode: 3"},
        {{"set", "wb_mode", "4", "get", "wb_mode"}, 0, "wb_mode: 4"},
        {{"set", "wb_mode", "Daylight"}, kBadInput,
         "tarvix-host: set: wb_mode has no item \"Daylight\"; it takes 0 Auto, 1 Indoor, 2 Outdoor, 3 Sodium lamp, "
         "4 Manual" + badValue},
        {{"set", "max_shutter", "1/25", "get", "max_shutter"}, 0, "max_shutter: 4"},
        {{"set", "brightness", "60", "contrast", "40", "get", "brightness", "contrast"}, 0, "contrast: 40"},
        {{"set", "brightness", "60", "mirror", "1", "get", "KEY_MIRROR"}, 0, "mirror: 1"},
        {{"set", "brightness", "60", "flush"}, 0, "flush: ok"},
        {{"set", "defog", "1", "get", "deflg_switch"}, 0, "deflg_switch: 1"},
        {{"set", "brightnes", "60"}, kBadInput,
         "tarvix-host: set: no key \"brightnes\" (did you mean brightness?); expected a key number or name (keys "
         "lists them)"},
        {{"set", "brightness", "60.5"}, kBadInput,
         "tarvix-host: set: brightness takes whole numbers such as 60 or -6, not \"60.5\"; expected set NAME "
         "VALUE... | (KEY,VALUE)..."},
        {{"set", "brightness", "999"}, kBadInput,
         "tarvix-host: set: brightness (34) takes 0..100, not 999" + badValue + ", or --force"},
        {{"range", "brightness"}, kLibraryFailure,
         "range: failed: brightness (34) is no dynamic parameter; the settings document gives it 0..100 (list "
         "brightness shows it)"},
        {{"list", "max_shutter"}, 0, "                          4: 1/25 s"},
        {{"list", "max_shutter"}, 0, "list: 1 setting (id, name (alias), type, min, max, step, default, value, label)"},
        {{"list", "deflg_switch"}, 0, "  2400  deflg_switch (defog)  switch      0      1    1       0       0  Defog"},
        // The scheme rule reads apart from the mode command's parameter mode.
        {{"list", "scheme_schedule"}, 0,
         "  8000  scheme_mode (scheme_schedule)  menu        0      2    -       0       0  Scheme mode"},
        {{"mirror", "1"}, 0, "mirror 1: applied and saved"},
        {{"--json", "set", "brightnes", "1"}, kBadInput,
         "{\"command\":\"set\",\"error\":\"set: no key \\\"brightnes\\\" (did you mean brightness?); expected a key "
         "number or name (keys lists them)\"}"},
        {{"--trace", "set", "ntd_thr", "70"}, 0, "ia(0): set 146 = (20, 70, 1) -> 0"},
    };
    for (const Row& row : rows) {
        const Finished finished = run(row.args);
        const std::string shown = ::testing::PrintToString(row.args) + "\n" + finished.out + finished.err;
        EXPECT_EQ(finished.status, row.status) << shown;
        // The two streams are joined first, output before error, and then split into lines for a
        // search by whole line.
        const std::vector<std::string> out = lines(finished.out + finished.err);
        EXPECT_NE(std::find(out.begin(), out.end(), row.line), out.end()) << row.line << " in " << shown;
    }
}

TEST_F(HostProgram, HelpFitsEightyColumnsAndStatesTheRuleOfSet)
{
    const Finished help = runBare({"--help"});
    EXPECT_EQ(help.status, 0);
    // The length counts bytes without the line end, so a line of exactly 80 still fits.
    for (const std::string& line : lines(help.out))
        EXPECT_LE(line.size(), 80u) << line;
    std::string text = help.out;
    std::replace(text.begin(), text.end(), '\n', ' ');
    // Line ends have become spaces above, and now runs of spaces shrink to one. A sentence is then
    // found wherever the help happens to wrap or indent it. Without the replacement first, a
    // wrapped sentence would still be split by a line feed.
    text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }), text.end());
    EXPECT_NE(text.find("after set, words go in NAME VALUE pairs"), std::string::npos) << help.out;
    EXPECT_NE(text.find("flush, mirror N, import and factory-reset"), std::string::npos) << help.out;
}

TEST_F(HostProgram, InitRootTakesAnEmptyDirectoryAndRefusesAFullOne)
{
    const std::string empty = m_home + "/empty";
    fs::create_directory(empty);
    const Finished made = runBare({"init-root", empty});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(fs::is_directory(empty + "/mnt/mtd/code/config_file"));
    // The first call has filled the directory, so the same path now serves as the case that is not
    // empty.
    const Finished again = runBare({"init-root", empty});
    EXPECT_EQ(again.status, kBadInput);
    EXPECT_EQ(again.err, "tarvix-host: init-root: " + empty +
                             " is already there and not empty; expected init-root with a new or an empty directory\n");
}
