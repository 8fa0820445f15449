// Diagnostics: the control file, which classes are written, the console bytes and the error log.
#define SNS_UNIT "debug_test.cpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "GVFile.h"
#include "SensorDebug.h"
#include "TestSupport.h"
#include "sensor.h"

namespace {

// Runs the message and check functions against a control file in a DeviceRoot and compares the
// exact bytes they produce. A test usually writes the file with setSign, runs the call inside
// consoleOf to collect standard output, then reads the error log with log(). Messages re-read the
// control file themselves, so only the tests that inspect the global level and switch call
// updateDebugLevel. Tests that make a check fail need the switch off, since with it on the failed
// check would end the process.
const std::string kSignFile = kDebugSignFile;
const std::string kLogFile = kErrorLogFile;

// The text is fetched while the capture is still alive; standard output is captured only for the
// length of this call.
std::string consoleOf(const std::function<void()>& action)
{
    StdoutCapture capture;
    action();
    return capture.text();
}

// Besides labelling failures, these names serve as message text in the logging test, so changing
// "Assert" or "Warn" changes the log expected there.
std::string className(SnsMsgClass cls)
{
    switch (cls) {
    case SnsMsgClass::Assert: return "Assert";
    case SnsMsgClass::Warn: return "Warn";
    case SnsMsgClass::Debug: return "Debug";
    case SnsMsgClass::Error: return "Error";
    case SnsMsgClass::Info: return "Info";
    case SnsMsgClass::Print: return "Print";
    }
    return "?";
}

// The loops over classes cover just what is listed here, so a new class has to be added by hand.
// The order matters too: the logging test expects the Assert lines before the Warn lines.
const SnsMsgClass kAllClasses[] = {SnsMsgClass::Assert, SnsMsgClass::Warn, SnsMsgClass::Debug,
                                   SnsMsgClass::Error, SnsMsgClass::Info, SnsMsgClass::Print};

// Each test gets a new fixture and so a new root, but the level and the switch are globals that
// outlive it.
class Diagnostics : public ::testing::Test {
protected:
    // nullopt removes the control file.
    void setSign(const std::optional<std::string>& content) const
    {
        // An empty string is a different case from nullopt: the file then exists but has no
        // content.
        if (content)
            m_root.setDebugSign(*content);
        else
            m_root.removeDebugSign();
    }
    // A missing log reads as empty, so comparing with "" means that nothing was logged, whether or
    // not the file exists.
    std::string log() const { return m_root.exists(kLogFile) ? m_root.read(kLogFile) : ""; }

    DeviceRoot m_root;
};

TEST_F(Diagnostics, ControlFileSetsLevelAndSwitch)
{
    // The first line gives the level and the second the switch, on for any nonzero number. Leading
    // blanks and a sign are accepted and reading stops at the first other character: "  +7x9"
    // gives 7, and " 2junk" turns the switch on. Too large a number is clamped to the int32 range.
    // Text without digits gives 0, but an empty first line gives the default 1. A missing second
    // line turns the switch off, as "4" shows right after a row that had it on.
    struct Row {
        std::optional<std::string> sign;
        int32_t level;
        bool enAssert;
    };
    // In order: each row starts from the state the previous one left.
    const Row rows[] = {
        {std::nullopt, 1, false},
        {std::string("6\n1\n"), 6, true},
        {std::nullopt, 1, false}, // removing the file returns to the defaults
        {std::string("-1\n1\n"), -1, true},
        {std::string("abc\n1\n"), 0, true},
        {std::string("4"), 4, false},
        {std::string(""), 1, false},
        {std::string("\n5\n"), 1, true},
        {std::string("  +7x9\n0\n"), 7, false},
        {std::string("\t-12 3\n 2junk\n"), -12, true},
        {std::string("3\r\n0\r\n"), 3, false},
        {std::string("99999999999\n"), INT32_MAX, false},
        {std::string("-99999999999\n"), INT32_MIN, false},
        {std::string("5\nno digits\n"), 5, false},
    };
    for (const Row& row : rows) {
        setSign(row.sign);
        updateDebugLevel();
        const std::string shown = row.sign ? "\"" + *row.sign + "\"" : "(no file)";
        EXPECT_EQ(g_nDebugLevel.load(), row.level) << "control file " << shown;
        EXPECT_EQ(g_bEnAssert.load(), row.enAssert) << "control file " << shown;
    }
}

TEST_F(Diagnostics, LongLinesOfTheControlFileAreReadWhole)
{
    constexpr size_t kCap = GVFile::kMaxLineBytes;
    const auto blanks = [](size_t count) { return std::string(count, ' '); };
    const struct {
        std::string sign;
        int32_t level;
        bool enAssert;
        const char* what;
    } rows[] = {
        {"6" + blanks(300) + "\n1\n", 6, true, "first line of 301 bytes"},
        {blanks(300) + "6\n", 6, false, "level after 300 blanks"},
        {blanks(300) + "6\r\n" + blanks(300) + "1\r\n", 6, true, "two lines of 301 bytes and CRLF"},
        {"6" + blanks(kCap - 1) + "\n1\n", 6, true, "first line of the line cap"},
        {"6" + blanks(kCap - 1) + "\r\n1", 6, true, "first line of the line cap and CRLF"},
        {"6\n" + blanks(kCap - 1) + "1\n", 6, true, "second line of the line cap"},
        // Past the cap the line comes in pieces: its second piece stands as the second line.
        {"6" + blanks(kCap) + "\n1\n", 6, false, "first line one byte past the line cap"},
    };
    for (const auto& row : rows) {
        setSign(std::string("0\n0\n"));
        updateDebugLevel();
        setSign(row.sign);
        updateDebugLevel();
        EXPECT_EQ(g_nDebugLevel.load(), row.level) << row.what;
        EXPECT_EQ(g_bEnAssert.load(), row.enAssert) << row.what;
    }
}

TEST_F(Diagnostics, UnreadableControlFileKeepsLevelAndSwitch)
{
    // Both values differ from the defaults of 1 and off, so keeping them can be told apart from a
    // reset.
    setSign(std::string("6\n1\n"));
    updateDebugLevel();
    // A socket exists as a file but cannot be opened, even by root.
    m_root.removeDebugSign();
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = m_root.file(kSignFile);
    // The path must be strictly shorter than the field: copy() adds no terminator, and the zero
    // after the path comes from the cleared structure.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    updateDebugLevel();
    EXPECT_EQ(g_nDebugLevel.load(), 6);
    EXPECT_TRUE(g_bEnAssert.load());

    // Closing a bound socket leaves its file behind, so the file is removed separately. Only then
    // is the control file really absent and the defaults return.
    close(sock);
    m_root.removeDebugSign();
    updateDebugLevel();
    EXPECT_EQ(g_nDebugLevel.load(), 1);
    EXPECT_FALSE(g_bEnAssert.load());
}

TEST_F(Diagnostics, LevelDecidesWhichClassesAreWritten)
{
    using C = SnsMsgClass;
    // Going by the rows, Assert is written from level 0 up, Warn from 4, Debug, Error and Print
    // from 6, and Info at 7. Level -1 silences them all.
    struct Row {
        std::optional<std::string> sign;
        std::set<SnsMsgClass> written;
    };
    const Row rows[] = {
        {std::nullopt, {C::Assert}},
        {std::string("6\n1\n"), {C::Assert, C::Warn, C::Debug, C::Error, C::Print}},
        {std::string("-1\n1\n"), {}},
        {std::string("abc\n"), {C::Assert}},
        {std::string("3\n"), {C::Assert}},
        {std::string("4"), {C::Assert, C::Warn}},
        {std::string("5\n"), {C::Assert, C::Warn}},
        {std::string("7\n"), {C::Assert, C::Warn, C::Debug, C::Error, C::Info, C::Print}},
    };
    for (const Row& row : rows) {
        setSign(row.sign);
        for (SnsMsgClass cls : kAllClasses) {
            // One row has the assertion switch on, yet an Assert message sent this way does not
            // end the process; the switch acts in snsFailedCheck.
            const std::string out = consoleOf([cls] { snsMessage(cls, "unit.cpp", "fn", 1, 0, "text\n"); });
            const bool expected = row.written.count(cls) != 0;
            EXPECT_EQ(!out.empty(), expected) << "class " << className(cls) << ", control file "
                                              << (row.sign ? *row.sign : "(none)") << ", console: " << out;
        }
    }
}

TEST_F(Diagnostics, ConsoleBytesOfEachClass)
{
    setSign(std::string("7\n0\n"));
    // Only Debug, Info and Print use the colour passed in. Assert is given 32 but comes out as 31,
    // while Warn and Error come out as 0 whatever they are given. Print also has no header line.
    struct Row {
        SnsMsgClass cls;
        int colour;
        std::string expected;
    };
    const Row rows[] = {
        {SnsMsgClass::Assert, 32, "\e[0m\e[31m[sensor assert] file:unit.cpp fun:fn line:12\nv=5\n\e[0m"},
        {SnsMsgClass::Warn, 32, "\e[0m\e[0m[sensor warn] file:unit.cpp fun:fn line:12\nv=5\n\e[0m"},
        {SnsMsgClass::Debug, 32, "\e[0m\e[32m[sensor dbg] file:unit.cpp fun:fn line:12\nv=5\n\e[0m"},
        {SnsMsgClass::Debug, 0, "\e[0m\e[0m[sensor dbg] file:unit.cpp fun:fn line:12\nv=5\n\e[0m"},
        {SnsMsgClass::Error, 35, "\e[0m\e[0m[sensor err] file:unit.cpp fun:fn line:12\nv=5\n\e[0m"},
        {SnsMsgClass::Info, 37, "\e[0m\e[37m[sensor info] file:unit.cpp fun:fn line:12\nv=5\n\e[0m"},
        {SnsMsgClass::Print, 35, "\e[0m\e[35mv=5\n\e[0m"},
    };
    for (const Row& row : rows) {
        const std::string out = consoleOf([&row] { snsMessage(row.cls, "unit.cpp", "fn", 12, row.colour, "v=%d\n", 5); });
        EXPECT_EQ(out, row.expected) << "class " << className(row.cls) << " colour " << row.colour;
    }
}

TEST_F(Diagnostics, OnlyFailedChecksAndWarningsAreLogged)
{
    setSign(std::string("7\n0\n"));
    // Level 7 lets all six classes reach the console, so the short log is due to the class and not
    // the level. A logged message takes two lines, header and text, each with its class tag. The
    // captured console text is dropped on purpose.
    for (SnsMsgClass cls : kAllClasses)
        consoleOf([cls] { snsMessage(cls, "unit.cpp", "fn", 3, 0, "%s\n", className(cls).c_str()); });
    EXPECT_EQ(log(), "[sensor assert] file:unit.cpp fun:fn line:3\n"
                     "[sensor assert] Assert\n"
                     "[sensor warn] file:unit.cpp fun:fn line:3\n"
                     "[sensor warn] Warn\n");
}

TEST_F(Diagnostics, WarningAtLevelFourGoesToConsoleAndLog)
{
    setSign(std::string("4"));
    const std::string out = consoleOf([] { snsMessage(SnsMsgClass::Warn, "unit.cpp", "fn", 9, 0, "n(%u)\n", 7u); });
    EXPECT_EQ(out, "\e[0m\e[0m[sensor warn] file:unit.cpp fun:fn line:9\nn(7)\n\e[0m");
    EXPECT_EQ(log(), "[sensor warn] file:unit.cpp fun:fn line:9\n[sensor warn] n(7)\n");
    // The control file has a single line, so the switch stays off.
    EXPECT_FALSE(g_bEnAssert.load());
}

TEST_F(Diagnostics, FailedCheckWithoutExtraMessage)
{
    // Starts true so that the false checked below must come from the call.
    bool result = true;
    const std::string out =
        consoleOf([&] { result = snsFailedCheck("unit.cpp", "fn", "bool fn()", 7, "x == y", nullptr); });
    EXPECT_FALSE(result);
    // A failed check sends two messages: the header with the condition, then the extra text
    // without a header. A null extra still sends the second one, which leaves bare colour codes on
    // the console and a lone tag in the log.
    EXPECT_EQ(out, "\e[0m\e[31m[sensor assert] file:unit.cpp fun:fn line:7\nx == y   ~~~Assertion failed.\n\e[0m"
                   "\e[0m\e[31m\e[0m");
    EXPECT_EQ(log(), "[sensor assert] file:unit.cpp fun:fn line:7\n"
                     "[sensor assert] x == y   ~~~Assertion failed.\n"
                     "[sensor assert] \n");
}

TEST_F(Diagnostics, FailedCheckWithExtraMessage)
{
    // The extra text is a format with its own arguments, so "n(%d)\n" with -3 becomes n(-3) in
    // both outputs.
    const std::string out = consoleOf([] { snsFailedCheck("unit.cpp", "fn", "bool fn()", 7, "x == y", "n(%d)\n", -3); });
    EXPECT_EQ(out, "\e[0m\e[31m[sensor assert] file:unit.cpp fun:fn line:7\nx == y   ~~~Assertion failed.\n\e[0m"
                   "\e[0m\e[31mn(-3)\n\e[0m");
    EXPECT_EQ(log(), "[sensor assert] file:unit.cpp fun:fn line:7\n"
                     "[sensor assert] x == y   ~~~Assertion failed.\n"
                     "[sensor assert] n(-3)\n");
}

TEST_F(Diagnostics, CheckMacroReportsTheConditionTextOnlyWhenFalse)
{
    std::string out = consoleOf([] { EXPECT_TRUE(SNS_CHECK(1 + 1 == 2)); });
    EXPECT_EQ(out, "");
    out = consoleOf([] { EXPECT_FALSE(SNS_CHECK_MSG(1 + 1 == 3, "sum(%d)\n", 2)); });
    // The file name comes from SNS_UNIT, which is defined before the includes, and the function is
    // operator() because the check sits in a lambda. The line number is left out so that edits
    // above do not break the test.
    EXPECT_NE(out.find("[sensor assert] file:debug_test.cpp fun:operator() line:"), std::string::npos) << out;
    // The condition appears as it is spelled in the source, spaces included, not as its value.
    EXPECT_NE(out.find("\n1 + 1 == 3   ~~~Assertion failed.\n\e[0m\e[0m\e[31msum(2)\n\e[0m"), std::string::npos)
        << out;
}

TEST_F(Diagnostics, LevelMinusOneWritesNothingEvenForFailedChecks)
{
    // Level -1 silences the console and the log, but not the switch, which would still end the
    // process; hence the 0 on the second line.
    setSign(std::string("-1\n0\n"));
    const std::string out = consoleOf([] { snsFailedCheck("unit.cpp", "fn", "bool fn()", 7, "x == y", "extra\n"); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(log(), "");
}

TEST_F(Diagnostics, LogTextIsCutTo511Characters)
{
    setSign(std::string("4\n"));
    // Longer than the 511 characters the log keeps, so 89 are lost there. The limit does not count
    // the tag, and the log line ends in a newline although this text has none.
    const std::string longText(600, 'x');
    const std::string out =
        consoleOf([&] { snsMessage(SnsMsgClass::Warn, "unit.cpp", "fn", 1, 0, "%s", longText.c_str()); });
    EXPECT_NE(out.find(longText), std::string::npos) << "the console gets the whole text";
    EXPECT_EQ(log(), "[sensor warn] file:unit.cpp fun:fn line:1\n[sensor warn] " + std::string(511, 'x') + "\n");
}

TEST_F(Diagnostics, OutsideTextWithPercentSignsIsPrintedLiterally)
{
    // Passed as file, function, condition and argument. Used as a format anywhere, its %s and %n
    // would reach for arguments that were never passed; only "file_name(%s)\n" may be expanded.
    const char* const hostile = "/mnt/%s%n%x/%d";
    const std::string out = consoleOf([&] {
        snsFailedCheck(hostile, hostile, "bool f()", 2, hostile, "file_name(%s)\n", hostile);
    });
    const std::string expected = std::string("\e[0m\e[31m[sensor assert] file:") + hostile + " fun:" + hostile +
                                 " line:2\n" + hostile + "   ~~~Assertion failed.\n\e[0m\e[0m\e[31mfile_name(" +
                                 hostile + ")\n\e[0m";
    EXPECT_EQ(out, expected);
    EXPECT_NE(log().find(std::string("[sensor assert] file_name(") + hostile + ")\n"), std::string::npos) << log();
}

TEST_F(Diagnostics, ConsoleIsWrittenWhenTheLogCannotBe)
{
    m_root.remove(kLogFile);
    // Writing a file below the log's path turns that path into a directory, which cannot be opened
    // for writing, even by root.
    m_root.write(kLogFile + "/blocker", "a directory stands where the log should be");
    const std::string out = consoleOf([] { snsFailedCheck("unit.cpp", "fn", "bool fn()", 4, "ok", nullptr); });
    EXPECT_EQ(out, "\e[0m\e[31m[sensor assert] file:unit.cpp fun:fn line:4\nok   ~~~Assertion failed.\n\e[0m"
                   "\e[0m\e[31m\e[0m");
}

TEST_F(Diagnostics, MessagesOfSeveralThreadsStayWhole)
{
    // Level 6 is the lowest tested that writes Debug. The rewriter below puts back the same
    // content, so no message is filtered out midway.
    setSign(std::string("6\n0\n"));
    constexpr int kThreads = 4;
    constexpr int kMessages = 100;
    const std::string message = "\e[0m\e[32m[sensor dbg] file:unit.cpp fun:fn line:5\npart one, part two\n\e[0m";
    std::atomic<bool> done{false};
    const std::string out = consoleOf([&] {
        // The control file is replaced (never half-written) while the messages re-read it.
        std::thread rewriter([&] {
            // The temporary file sits beside the control file because rename replaces a file in
            // one step only within a file system.
            const std::string temp = m_root.file(kSignFile) + ".new";
            while (!done.load()) {
                writeFileBytes(temp, "6\n0\n");
                std::rename(temp.c_str(), m_root.file(kSignFile).c_str());
            }
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([] {
                for (int i = 0; i < kMessages; ++i)
                    snsMessage(SnsMsgClass::Debug, "unit.cpp", "fn", 5, 32, "part one, %s\n", "part two");
            });
        }
        for (std::thread& writer : writers)
            writer.join();
        // Set only after the writers have finished, so the file keeps being replaced for as long
        // as they write. The rewriter loops until it sees this, so joining it earlier would never
        // return.
        done = true;
        rewriter.join();
    });
    std::string all;
    // All threads send the same text, so their order does not matter: the output must be exactly 4
    // * 100 = 400 copies, and one lost or interleaved piece breaks the comparison.
    for (int i = 0; i < kThreads * kMessages; ++i)
        all += message;
    EXPECT_EQ(out, all);
}

} // namespace
