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

// A whole start with one of its files special ends, reporting what it could not read. Level 4
// sends its version warning to the error log.
TEST(SpecialFiles, StartUpEndsWithAnyOfItsFilesSpecial)
{
    const char* const files[] = {kDebugSignFile, kStyleFile,       kDiversityFile, kSchemeFile,
                                 kVersionFile,   kMachineInfoFile, kErrorLogFile};
    for (const char* fixedPath : files) {
        for (Special special : {Special::Fifo, Special::LinkToDevZero}) {
            SCOPED_TRACE(std::string(fixedPath) + " as " + nameOf(special));
            RunningController run;
            run.root().setDebugSign("4\n");
            plant(run.root(), fixedPath, special);
            expectPromptly([&] {
                run.start();
                run.stop();
                return true;
            });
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
