// File layer: exact bytes of the scheme and version files, the reports, and saves that are cut short.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "SensorFile.h"
#include "TestSupport.h"
#include "sensor.h"

namespace {

// Runs the scheme, version and plain file functions against files under a device root of the
// test's own, and compares the result, the exact bytes on disk and the text printed to standard
// output. Saves are also checked for what they leave at the target name and at the same name with
// the temporary suffix. Cases that need a file size limit or a sudden kill run in a forked child,
// because both would hit the test process itself; the parent waits for the child and then inspects
// the disk.
const std::string kConfigDir = "/mnt/mtd/code/config_file/";
const std::string kVersionPath = kVersionFile;
constexpr char kTempSuffix[] = ".tmp";

std::string hex(const std::string& bytes)
{
    std::string out;
    // Room for the space, two digits and the terminating zero.
    char byte[4] = {0};
    // Read as unsigned, so that byte 0xFF prints as FF and is not widened to a negative int first.
    for (unsigned char c : bytes) {
        std::snprintf(byte, sizeof(byte), out.empty() ? "%02X" : " %02X", c);
        out += byte;
    }
    return out;
}

std::string consoleOf(const std::function<void()>& action)
{
    StdoutCapture capture;
    action();
    return capture.text();
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The condition is matched character for character, spacing included, so rewording a check in the
// file layer breaks the tests that expect its report.
std::string failed(const std::string& condition) { return condition + "   ~~~Assertion failed.\n"; }

// The framework builds a new fixture for each test, so files written under one test's root are not
// carried into the next through this member.
class FileLayer : public ::testing::Test {
protected:
    // A scheme-file path under the device root, as callers build it.
    std::string path(const std::string& name) const { return m_root.file(kConfigDir + name); }
    // access follows symbolic links, so a link whose target is gone counts as absent.
    bool exists(const std::string& file) const { return access(file.c_str(), F_OK) == 0; }

    DeviceRoot m_root;
};

const std::vector<KeyVal> kScheme = {{8000, 0}, {8001, 8}, {8002, 30}};
// Each record takes 8 bytes, key first, both fields little-endian: 8001 is 0x1F41, hence 41 1F 00
// 00, and its value 8 follows as 08 00 00 00.
const char kSchemeHex[] = "40 1F 00 00 00 00 00 00 41 1F 00 00 08 00 00 00 42 1F 00 00 1E 00 00 00";

TEST_F(FileLayer, KeyValToFileWritesTheRecordsAndNothingElse)
{
    std::string file = path("sensor0.cfg");
    // Longer than the 24 bytes to be saved, so a save that did not drop the old content would
    // leave x bytes at the end.
    writeFileBytes(file, std::string(100, 'x'));
    std::vector<KeyVal> records = kScheme;
    std::string out = consoleOf([&] { EXPECT_EQ(keyValToFile(&file[0], records.data(), 3), SNS_SUCCESS); });
    EXPECT_EQ(hex(readFileBytes(file)), kSchemeHex);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(exists(file + kTempSuffix));

    // Saving no records is a success that empties the file, not a call that leaves it alone.
    out = consoleOf([&] { EXPECT_EQ(keyValToFile(&file[0], records.data(), 0), SNS_SUCCESS); });
    EXPECT_EQ(readFileBytes(file), "");
    EXPECT_EQ(out, "");
}

TEST_F(FileLayer, KeyValFromFileByFileLength)
{
    const std::string exact = keyValBytes(kScheme);
    // Fills the records before each load; its key and value differ from those in kScheme, so a
    // field the load did not touch can be recognised.
    const KeyVal old{1, -1};
    struct Row {
        const char* name;
        std::optional<std::string> bytes;
        int result;
        std::vector<KeyVal> records;
        std::vector<std::string> reports;
    };
    // A long file succeeds and its surplus is ignored; a short one fails but still delivers what
    // it had. With 20 bytes, two records (16 bytes) are whole and the last 4 bytes replace only
    // the third key, giving {8002, -1}. A missing file yields two reports, for the open and for
    // the count, with a size of -1.
    const Row rows[] = {
        {"exact", exact, SNS_SUCCESS, kScheme, {}},
        {"longer", exact + "surplus", SNS_SUCCESS, kScheme, {}},
        {"two records", exact.substr(0, 16), -1, {kScheme[0], kScheme[1], old},
         {failed("nSize == sizeof(KeyVal)*p_nKeyValNum"), ") nSize(16) sizeof(KeyVal) = 8, p_nKeyValNum(3)\n"}},
        // The tail of a partly read record keeps what it held.
        {"20 bytes", exact.substr(0, 20), -1, {kScheme[0], kScheme[1], {8002, -1}},
         {") nSize(20) sizeof(KeyVal) = 8, p_nKeyValNum(3)\n"}},
        {"missing", std::nullopt, -1, {old, old, old},
         {failed("file.open(file_name)"), failed("nSize == sizeof(KeyVal)*p_nKeyValNum"),
          ") nSize(-1) sizeof(KeyVal) = 8, p_nKeyValNum(3)\n"}},
    };
    for (const Row& row : rows) {
        std::string file = path("sensor1.cfg");
        // All rows share one name, so the previous row's file has to go or the missing row would
        // find it.
        m_root.remove(kConfigDir + "sensor1.cfg");
        if (row.bytes)
            writeFileBytes(file, *row.bytes);
        std::vector<KeyVal> records(3, old);
        const std::string out =
            consoleOf([&] { EXPECT_EQ(keyValFromFile(&file[0], records.data(), 3), row.result) << row.name; });
        // Compared as hex so that a mismatch, even in half a record, shows up readably in the
        // failure message.
        EXPECT_EQ(hex(keyValBytes(records)), hex(keyValBytes(row.records))) << row.name;
        if (row.reports.empty()) {
            EXPECT_EQ(out, "") << row.name;
        } else {
            EXPECT_TRUE(contains(out, "fun:keyValFromFile line:")) << row.name << ": " << out;
        }
        for (const std::string& report : row.reports)
            EXPECT_TRUE(contains(out, report)) << row.name << ": expected \"" << report << "\" in " << out;
        if (!row.bytes) {
            EXPECT_TRUE(contains(out, "file_name(" + file + ")\n")) << out;
        }
    }
}

// A failed open does not end the reporting: the record count check also fails and prints its own
// report, with -1 as the size written.
TEST_F(FileLayer, KeyValToFileInMissingDirectoryReportsOpenAndCount)
{
    std::string file = m_root.file("/no/such/dir/sensor0.cfg");
    std::vector<KeyVal> records = kScheme;
    const std::string out = consoleOf([&] { EXPECT_EQ(keyValToFile(&file[0], records.data(), 3), -1); });
    EXPECT_TRUE(contains(out, "fun:keyValToFile line:")) << out;
    EXPECT_TRUE(contains(out, failed("file.open(file_name, GVFile::modeWrite | GVFile::modeTruncate)"))) << out;
    EXPECT_TRUE(contains(out, "\e[31mfile_name(" + file + ")\n\e[0m")) << out;
    EXPECT_TRUE(contains(out, failed("nSize == sizeof(KeyVal)*p_nKeyValSum"))) << out;
    EXPECT_TRUE(contains(out, "\e[31mnSize(-1) sizeof(KeyVal) = 8, p_nKeyValNum(3)\n\e[0m")) << out;
}

TEST_F(FileLayer, SaveToFileReplacesTheFile)
{
    std::string file = path("style.xml");
    writeFileBytes(file, std::string(5000, 'o'));
    char data[] = "<style/>";
    // saveToFile answers with the number of bytes written, where keyValToFile answers SNS_SUCCESS.
    const std::string out = consoleOf([&] { EXPECT_EQ(saveToFile(&file[0], data, 8), 8); });
    EXPECT_EQ(readFileBytes(file), "<style/>");
    EXPECT_EQ(out, "");
    EXPECT_FALSE(exists(file + kTempSuffix));
}

TEST_F(FileLayer, SaveToFileInMissingDirectoryReportsOpenAndCount)
{
    std::string file = m_root.file("/no/such/dir/snsversion.cfg");
    char data[] = "abcd";
    const std::string out = consoleOf([&] { EXPECT_EQ(saveToFile(&file[0], data, 4), -1); });
    EXPECT_TRUE(contains(out, "fun:saveToFile line:")) << out;
    EXPECT_TRUE(contains(out, failed("file.open(file_name, GVFile::modeWrite | GVFile::modeTruncate)"))) << out;
    EXPECT_TRUE(contains(out, "\e[31mfile_name(" + file + ")\n\e[0m")) << out;
    EXPECT_TRUE(contains(out, failed("file_len == (nSize=file.write(data, file_len))"))) << out;
    EXPECT_TRUE(contains(out, "\e[31mfile_len(4)\n\e[0m")) << out;
}

// Whatever stands at a save's temporary name is replaced, never written through: the save
// lands in its own file and a linked file outside keeps its bytes.
TEST_F(FileLayer, SavesNeverWriteThroughWhatStandsAtTheTemporaryName)
{
    // Lies in the same directory as the temporary file, which keeps both on one file system, as a
    // hard link requires.
    const std::string victim = path("victim");
    const struct Row {
        const char* planted;
        std::function<int(const std::string&)> plant;
    } rows[] = {
        {"symbolic link", [&](const std::string& temp) { return symlink(victim.c_str(), temp.c_str()); }},
        {"hard link", [&](const std::string& temp) { return link(victim.c_str(), temp.c_str()); }},
        {"stale file", [](const std::string& temp) { writeFileBytes(temp, "left by a killed save"); return 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.planted);
        std::string file = path("sensor0.cfg");
        const std::string temp = file + kTempSuffix;
        // The order matters: symlink and link fail when the name is taken, and a hard link needs
        // its target to exist. Removing the old name first also keeps the rewrite of the victim
        // apart from a link left there. The ASSERT leaves only this lambda, not the test.
        const auto plant = [&] {
            std::remove(temp.c_str());
            writeFileBytes(victim, "victim bytes");
            ASSERT_EQ(0, row.plant(temp));
        };
        writeFileBytes(file, "old");
        plant();
        char data[] = "new";
        std::vector<KeyVal> records = kScheme;
        std::string out = consoleOf([&] { EXPECT_EQ(3, saveToFile(&file[0], data, 3)); });
        EXPECT_EQ("new", readFileBytes(file));
        EXPECT_EQ("victim bytes", readFileBytes(victim));
        // The first save has used up what was planted, so it is planted again to put keyValToFile
        // through the same case.
        plant();
        out += consoleOf([&] { EXPECT_EQ(SNS_SUCCESS, keyValToFile(&file[0], records.data(), 3)); });
        EXPECT_EQ(kSchemeHex, hex(readFileBytes(file)));
        EXPECT_EQ("victim bytes", readFileBytes(victim));
        EXPECT_FALSE(exists(temp));
        EXPECT_EQ("", out);
    }
}

// A save whose temporary file cannot be made fails, reported, and leaves nothing of its own.
TEST_F(FileLayer, SaveThatCannotMakeItsTemporaryFileFailsAndLeavesTheNameAsItWas)
{
    std::string file = path("sensor0.cfg");
    writeFileBytes(file, "old");
    // The file inside keeps the directory from being empty, so neither unlink nor rmdir can clear
    // the name for the save.
    m_root.write(kConfigDir + "sensor0.cfg.tmp/inside", "a directory stands at the temporary name");
    char data[] = "new";
    const std::string out = consoleOf([&] { EXPECT_EQ(-1, saveToFile(&file[0], data, 3)); });
    EXPECT_TRUE(contains(out, failed("file.open(file_name, GVFile::modeWrite | GVFile::modeTruncate)"))) << out;
    EXPECT_EQ("old", readFileBytes(file));
    EXPECT_EQ("a directory stands at the temporary name", readFileBytes(file + kTempSuffix + "/inside"));
}

TEST_F(FileLayer, FailedRenameIsReportedAndLeavesNoTemporaryFile)
{
    std::string file = path("taken");
    // A regular file cannot be renamed over a directory, so this save gets as far as its last step
    // and fails there. The result is then -1, not the 3 bytes written.
    m_root.write(kConfigDir + "taken/inside", "a directory stands at the name");
    char data[] = "new";
    const std::string out = consoleOf([&] { EXPECT_EQ(saveToFile(&file[0], data, 3), -1); });
    EXPECT_TRUE(contains(out, failed("0 == std::rename(szTmpName, file_name)"))) << out;
    EXPECT_FALSE(exists(file + kTempSuffix));
    EXPECT_EQ(readFileBytes(file + "/inside"), "a directory stands at the name");
}

TEST_F(FileLayer, VersionFileContents)
{
    // Matches none of the versions in the rows, so it shows that a failed read leaves the caller's
    // variable alone.
    constexpr u32 kUntouched = 77;
    struct Row {
        std::optional<std::string> bytes;
        int result;
        u32 version;
    };
    // The version is the first four bytes, little-endian: 04 03 02 01 reads as 0x01020304. With
    // fewer than four bytes nothing is handed over, unlike a short scheme file, whose partial
    // content reaches the caller.
    const Row rows[] = {
        {std::string("\x08\x00\x00\x00", 4), SNS_SUCCESS, 8},
        {std::string("\x04\x03\x02\x01\xff\xff", 6), SNS_SUCCESS, 0x01020304}, // a longer file is fine
        {std::nullopt, -1, kUntouched},
        {std::string(""), -1, kUntouched},
        {std::string("\x08", 1), -1, kUntouched},
        {std::string("\x08\x00", 2), -1, kUntouched},
        {std::string("\x08\x00\x00", 3), -1, kUntouched},
    };
    for (const Row& row : rows) {
        m_root.remove(kVersionPath);
        if (row.bytes)
            m_root.write(kVersionPath, *row.bytes);
        u32 version = kUntouched;
        const std::string shown = row.bytes ? hex(*row.bytes) : "(missing)";
        const std::string out = consoleOf([&] { EXPECT_EQ(getVersion(&version), row.result) << shown; });
        EXPECT_EQ(version, row.version) << shown;
        // Failures are silent here too, so the result is the caller's only sign of them.
        EXPECT_EQ(out, "") << shown;
    }
}

TEST_F(FileLayer, SetVersionWritesFourLittleEndianBytes)
{
    EXPECT_EQ(setVersion(8), SNS_SUCCESS);
    EXPECT_EQ(hex(m_root.read(kVersionPath)), "08 00 00 00");
    EXPECT_EQ(setVersion(0x01020304), SNS_SUCCESS);
    EXPECT_EQ(hex(m_root.read(kVersionPath)), "04 03 02 01");
    u32 version = 0;
    EXPECT_EQ(getVersion(&version), SNS_SUCCESS);
    EXPECT_EQ(version, 0x01020304u);

    // Without its directory the version file cannot be saved; consoleOf is used here only to keep
    // the reports out of the test's output.
    std::filesystem::remove_all(m_root.file(kConfigDir));
    consoleOf([] { EXPECT_EQ(setVersion(8), -1); });
}

TEST_F(FileLayer, LoadFromFileByLength)
{
    constexpr size_t kFileSize = 100;
    // Twice the file's size, so that bytes written past the expected end land in the buffer and
    // are noticed.
    constexpr size_t kRoom = 200;
    constexpr char kUntouched = '#';
    std::string content;
    for (size_t i = 0; i < kFileSize; ++i)
        content += static_cast<char>('A' + i % 26);
    const std::string file = path("data.bin");
    writeFileBytes(file, content);
    struct Row {
        INT64 length;
        int result;
        size_t bytesRead;
    };
    // The length is 64 bits wide but the result is an int, so 2^31, one more than an int can hold,
    // is refused before a byte is read. A length of 0 is a valid request, and a negative one
    // fails.
    const Row rows[] = {
        {100, 100, 100},
        {50, 50, 50},
        {0, 0, 0},
        {101, -1, 100}, // the bytes that were there are in the buffer all the same
        {INT64(1) << 31, -1, 0},
        {(INT64(1) << 32) + 10, -1, 0}, // its low 32 bits would read 10 bytes
        {-1, -1, 0},
    };
    for (const Row& row : rows) {
        std::string buffer(kRoom, kUntouched);
        EXPECT_EQ(loadFromFile(file.c_str(), &buffer[0], row.length), row.result) << "length " << row.length;
        // Checks the whole buffer: for length 50, 50 letters from the file and then 150 untouched
        // marks.
        EXPECT_EQ(buffer, content.substr(0, row.bytesRead) + std::string(kRoom - row.bytesRead, kUntouched))
            << "length " << row.length;
    }
    std::string buffer(kRoom, kUntouched);
    const std::string missing = path("missing.bin");
    const std::string out = consoleOf([&] { EXPECT_EQ(loadFromFile(missing.c_str(), &buffer[0], 10), -1); });
    EXPECT_EQ(out, "") << "a failed open is not reported";
}

TEST_F(FileLayer, LoadFromFileShowsThePathInWhite)
{
    m_root.setDebugSign("6\n0\n");
    const std::string file = path("data.bin");
    writeFileBytes(file, "abc");
    char buffer[3] = {0};
    const std::string out = consoleOf([&] { EXPECT_EQ(loadFromFile(file.c_str(), buffer, 3), 3); });
    const std::string head = "\e[0m\e[37m[sensor dbg] file:SensorFile.cpp fun:loadFromFile line:";
    const std::string tail = "\nopen file:" + file + "\n\e[0m";
    // The source line number stands between head and tail, so only the two ends are compared.
    // Requiring more than their joint length proves that something stands there and keeps the
    // subtraction below from wrapping.
    ASSERT_GT(out.size(), head.size() + tail.size()) << out;
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(FileLayer, GetFileLen)
{
    const std::string file = path("len.bin");
    writeFileBytes(file, std::string(1234, 'z'));
    std::string out = consoleOf([&] { EXPECT_EQ(getFileLen(file.c_str()), 1234); });
    EXPECT_EQ(out, "");

    // Outside text with format directives is printed as it is.
    const std::string missing = path("%s%n%d.bin");
    // A missing file has length 0, just like an empty one; only the report tells them apart.
    out = consoleOf([&] { EXPECT_EQ(getFileLen(missing.c_str()), 0); });
    EXPECT_TRUE(contains(out, "fun:getFileLen line:")) << out;
    EXPECT_TRUE(contains(out, failed("file.open(file_name)"))) << out;
    EXPECT_TRUE(contains(out, "\e[31mfile_name(" + missing + ")\e[0m")) << "no line feed: " << out;
}

// Runs body in a child process with its output discarded; returns the child's exit status.
int inChild(const std::function<int()>& body)
{
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // 127, as a shell answers for a command it could not start: the body never ran.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            _exit(127);
        // _exit ends the child here without running destructors or exit handlers, so the fixture
        // is cleaned up by the parent alone. A failed expectation in the child would not reach the
        // parent, so body must give its verdict as the exit status.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which differs from both expected exit codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file size limit makes write stop short, as a full disk does.
void limitFileSize(rlim_t bytes)
{
    // By default this signal kills the process that passes the limit; ignored, it lets write
    // return a short count or an error.
    std::signal(SIGXFSZ, SIG_IGN);
    // The hard limit drops as well and an unprivileged process cannot raise it again, so call this
    // only in a child.
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

constexpr rlim_t kSizeLimit = 4096;
constexpr int kChildAsExpected = 0;
constexpr int kChildOtherResult = 1;

TEST_F(FileLayer, ShortSaveLeavesTheOldFileWhole)
{
    std::string file = path("sensor0.cfg");
    // At 6000 bytes it is longer than the limit, so a save that wrote in place would overwrite or
    // cut it visibly.
    const std::string old(6000, 'o');
    writeFileBytes(file, old);
    std::string data(10000, 'n');
    const int status = inChild([&] {
        limitFileSize(kSizeLimit);
        // A short save returns the bytes that fitted, 4096 of 10000, and not -1, so callers have
        // to compare the result with the length they asked for.
        return saveToFile(&file[0], &data[0], static_cast<INT64>(data.size())) == static_cast<int>(kSizeLimit)
                   ? kChildAsExpected
                   : kChildOtherResult;
    });
    EXPECT_EQ(status, kChildAsExpected) << "saveToFile returns the short count";
    EXPECT_EQ(readFileBytes(file), old);
    EXPECT_FALSE(exists(file + kTempSuffix));
}

TEST_F(FileLayer, ShortKeyValSaveLeavesTheOldFileWhole)
{
    std::string file = path("sensor1.cfg");
    const std::string old = keyValBytes(kScheme);
    writeFileBytes(file, old);
    // 2000 records of 8 bytes make 16000 bytes, well past the 4096 allowed. Here a short write is
    // reported as -1, unlike in saveToFile.
    std::vector<KeyVal> records(2000, KeyVal{7, 7});
    const int status = inChild([&] {
        limitFileSize(kSizeLimit);
        return keyValToFile(&file[0], records.data(), static_cast<u32>(records.size())) == -1 ? kChildAsExpected
                                                                                              : kChildOtherResult;
    });
    EXPECT_EQ(status, kChildAsExpected) << "keyValToFile fails";
    EXPECT_EQ(hex(readFileBytes(file)), hex(old));
    EXPECT_FALSE(exists(file + kTempSuffix));
}

TEST_F(FileLayer, KilledSavesLeaveOneOfTheTwoContents)
{
    constexpr int kKills = 36;
    constexpr int kMaxSavesBeforeKill = 3;
    // Turns of a busy loop before the kill (under a millisecond); a yield would give the core
    // away for a whole time slice on a loaded machine.
    constexpr int kMaxSpins = 400000;
    std::string file = path("sensor2.cfg");
    // The two contents differ in letter and in size, so a mixture or a cut file equals neither.
    // Their size also makes a save long enough for a kill to land inside it.
    std::string first(256 * 1024, 'a');
    std::string second(96 * 1024, 'b');
    writeFileBytes(file, first);
    // A fixed seed repeats the same waits on each run, though where a kill lands still depends on
    // the machine.
    std::mt19937 random(20240611);
    int killedMidSave = 0;
    // The counter hides the function of the same name, which is why the signal is sent with
    // ::kill.
    for (int kill = 0; kill < kKills; ++kill) {
        int progress[2] = {-1, -1};
        ASSERT_EQ(pipe(progress), 0);
        fflush(stdout);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(progress[0]);
            // The file starts out holding first, so the child begins with second and then
            // alternates. The loop has no end of its own: the child runs until it is killed or
            // cannot report.
            for (unsigned i = 0;; ++i) {
                std::string& data = i % 2 ? first : second;
                saveToFile(&file[0], &data[0], static_cast<INT64>(data.size()));
                const char done = 's';
                if (write(progress[1], &done, 1) != 1)
                    _exit(kChildOtherResult);
            }
        }
        // With the parent's copy of the write end closed, read returns 0 if the child dies early,
        // and the assertion fails instead of waiting for ever.
        close(progress[1]);
        const int saves = std::uniform_int_distribution<int>(1, kMaxSavesBeforeKill)(random);
        char done = 0;
        for (int i = 0; i < saves; ++i)
            ASSERT_EQ(read(progress[0], &done, 1), 1);
        const int spins = std::uniform_int_distribution<int>(0, kMaxSpins)(random);
        // volatile keeps the compiler from dropping a loop with an empty body.
        for (volatile int i = 0; i < spins; i = i + 1) {
        }
        ::kill(pid, SIGKILL);
        // Once the child has been reaped it can no longer change the file, so the read below sees
        // a settled state.
        waitpid(pid, nullptr, 0);
        close(progress[0]);

        const std::string now = readFileBytes(file);
        EXPECT_TRUE(now == first || now == second) << "kill " << kill << ": " << now.size() << " bytes";
        // A temporary file still present means the kill came after its creation and before the
        // rename. It is left there, so the next child's first save has to cope with it.
        killedMidSave += exists(file + kTempSuffix) ? 1 : 0;
    }
    // Guards the test itself: if the kills had all fallen between saves, the content checks above
    // would pass without proving anything.
    EXPECT_GT(killedMidSave, 0) << "no kill landed while a save was under way";
}

} // namespace
