// Special files in the device tree: a FIFO, or a link to a device, where a file is read or
// logged to is a failed open, never a wait; the error log is never appended to through a link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "GVFile.h"
#include "GVLogger.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "RunningController.h"
#include "SensorDebug.h"
#include "SensorFile.h"
#include "TestSupport.h"
#include "sensor.h"

namespace {

// Ends a child that hangs; nothing here comes near it when the readers refuse at once.
constexpr unsigned kHangGuardSeconds = 20;
constexpr int32_t kLevelBefore = 6;
constexpr char kSchemeFile[] = "/mnt/mtd/code/config_file/sensor0.cfg";
constexpr char kStyleFile[] = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
constexpr char kDiversityFile[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";
constexpr int kDeviceTypeBefore = 77;

enum class Special { Fifo, LinkToDevZero };

const char* nameOf(Special special) { return special == Special::Fifo ? "FIFO" : "link to /dev/zero"; }

void plant(const DeviceRoot& root, const std::string& fixedPath, Special special)
{
    root.write(fixedPath, "");
    root.remove(fixedPath);
    const std::string path = root.file(fixedPath);
    ASSERT_EQ(0, special == Special::Fifo ? mkfifo(path.c_str(), 0644) : symlink("/dev/zero", path.c_str()))
        << path;
}

// Runs check in a child process (the guard ends it if it hangs): passes when it returns true.
void expectPromptly(const std::function<bool()>& check)
{
    EXPECT_EXIT(
        {
            alarm(kHangGuardSeconds);
            StdoutCapture quiet;
            std::_Exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

std::string fileOf(const char* fixedPath) { return sensorDevicePath(fixedPath); }

struct ReaderRow {
    const char* fixedPath;
    std::function<bool()> refuses; // the reader's answer for a failed open
};

const std::vector<ReaderRow>& readerRows()
{
    static const std::vector<ReaderRow> rows = {
        {kDebugSignFile,
         [] {
             g_nDebugLevel = kLevelBefore;
             updateDebugLevel();
             return g_nDebugLevel == kLevelBefore; // a failed open leaves the level as it was
         }},
        {kSchemeFile,
         [] {
             std::string path = fileOf(kSchemeFile);
             KeyVal records[2] = {};
             return keyValFromFile(&path[0], records, 2) == -1;
         }},
        {kVersionFile,
         [] {
             u32 version = 0;
             return getVersion(&version) == -1;
         }},
        {kStyleFile,
         [] {
             char text[16] = {0};
             return getFileLen(fileOf(kStyleFile).c_str()) == 0 &&
                 loadFromFile(fileOf(kStyleFile).c_str(), text, sizeof(text)) == -1;
         }},
        {kMachineInfoFile,
         [] {
             MachineInfo info;
             info.setDeviceType(kDeviceTypeBefore);
             return !SystemInfoParser::parseMachineInfo(fileOf(kMachineInfoFile).c_str(), info) &&
                 info.getDeviceType() == kDeviceTypeBefore;
         }},
        {kModuleConfigFile,
         [] {
             std::vector<ModuleConfigure> list;
             return !ModuleConfigureParser::parse(fileOf(kModuleConfigFile).c_str(), "Hi3516CV500", "C1", list) &&
                 list.empty();
         }},
        {kErrorLogFile,
         [] {
             GVLogger logger;
             return logger.init(fileOf(kErrorLogFile).c_str(), 10240, 3) && !logger.writeLog("[tag]", "text");
         }},
    };
    return rows;
}

TEST(SpecialFiles, EachReaderRefusesAFifoOrADeviceAtOnce)
{
    for (const ReaderRow& row : readerRows()) {
        for (Special special : {Special::Fifo, Special::LinkToDevZero}) {
            SCOPED_TRACE(std::string(row.fixedPath) + " as " + nameOf(special));
            DeviceRoot root;
            plant(root, row.fixedPath, special);
            expectPromptly(row.refuses);
        }
    }
}

bool isKeptSpecial(const std::string& path, Special special)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return special == Special::Fifo ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode);
}

// A whole start with one of its files special ends, reporting what it could not read. Level 4
// prints the version warning of a fresh device; a scheme file is only read (not removed and
// made anew) when the version file is there.
TEST(SpecialFiles, StartUpEndsWithAnyOfItsFilesSpecial)
{
    const struct {
        const char* fixedPath;
        const char* report; // what the console shows
        bool withVersion;
    } rows[] = {
        // Unreadable, the control file counts as missing: level 1, so the warning is not shown.
        {kDebugSignFile, nullptr, false},
        {kStyleFile, "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle", false},
        {kDiversityFile, "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity", false},
        {kSchemeFile, "file.open(file_name)   ~~~Assertion failed.", true},
        {kVersionFile, "check the sensor version,   local(0) --> libtarvix.so(8)", false},
        {kMachineInfoFile, "SystemInfoParser::parseMachineInfo(", false},
        // The log refuses, the console still tells.
        {kErrorLogFile, "check the sensor version,   local(0) --> libtarvix.so(8)", false},
    };
    const std::string version("\x08\x00\x00\x00", 4);
    for (const auto& row : rows) {
        for (Special special : {Special::Fifo, Special::LinkToDevZero}) {
            SCOPED_TRACE(std::string(row.fixedPath) + " as " + nameOf(special));
            RunningController run;
            run.root().setDebugSign("4\n");
            if (row.withVersion)
                run.root().write(kVersionFile, version);
            plant(run.root(), row.fixedPath, special);
            const std::string schemeFile = run.root().file(kSchemeFile);
            expectPromptly([&] {
                StdoutCapture console;
                run.start();
                run.stop();
                const std::string text = console.text();
                if (row.report == nullptr)
                    return text.find("[sensor warn]") == std::string::npos;
                if (text.find(row.report) == std::string::npos)
                    return false;
                // The report names the scheme file it could not open.
                return !row.withVersion || text.find("file_name(" + schemeFile + ")") != std::string::npos;
            });
            if (row.fixedPath == std::string(kErrorLogFile)) {
                EXPECT_TRUE(isKeptSpecial(run.root().file(kErrorLogFile), special)) << "never replaced";
            }
        }
    }
}

TEST(SpecialFiles, ErrorLogIsNeverAppendedThroughALink)
{
    DeviceRoot root;
    const std::string victim = root.file("/victim");
    writeFileBytes(victim, "victim bytes");
    root.remove(kErrorLogFile);
    ASSERT_EQ(0, symlink(victim.c_str(), root.file(kErrorLogFile).c_str()));
    GVLogger logger;
    ASSERT_TRUE(logger.init(root.file(kErrorLogFile).c_str(), 10240, 3));
    EXPECT_FALSE(logger.writeLog("[tag]", "text"));
    EXPECT_EQ("victim bytes", readFileBytes(victim));
}

TEST(SpecialFiles, LongLinesComeInPiecesOfTheCap)
{
    DeviceRoot root(false);
    const std::string path = root.file("/lines");
    const std::string longLine(GVFile::kMaxLineBytes * 2 + 10, '7');
    writeFileBytes(path, longLine + "\nnext\n");
    GVFile file;
    ASSERT_TRUE(file.open(path.c_str(), GVFile::modeRead));
    const int handle = file.getFileHandle();
    EXPECT_EQ(longLine.substr(0, GVFile::kMaxLineBytes), GVFile::ReadOneLine(handle));
    EXPECT_EQ(longLine.substr(0, GVFile::kMaxLineBytes), GVFile::ReadOneLine(handle));
    EXPECT_EQ(std::string(10, '7'), GVFile::ReadOneLine(handle));
    EXPECT_EQ("next", GVFile::ReadOneLine(handle));
    EXPECT_EQ("", GVFile::ReadOneLine(handle));
}

} // namespace
