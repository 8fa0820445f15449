// Diagnostics: the debug control file, the message classes and the failed-check report.
#define SNS_UNIT "SensorDebug.cpp"

#include "SensorDebug.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unistd.h>

#include "GVFile.h"
#include "GVLogger.h"
#include "sensor.h"

// A failed check ends the process through the C library's assertion failure, which <assert.h>
// declares only while NDEBUG is not defined; release builds define it.
#pragma push_macro("NDEBUG")
#undef NDEBUG
#include <assert.h>
#pragma pop_macro("NDEBUG")

namespace {

constexpr int32_t kDefaultDebugLevel = 1;
constexpr int kLogMaxBytes = 10240;
constexpr int kLogKeepFiles = 3;
// Log texts are formatted into this many bytes; longer ones are cut.
constexpr size_t kLogTextSize = 512;
constexpr int kColourPlain = 0;
constexpr int kColourRed = 31;

constexpr char kColourPrefix[] = "\e[%dm\e[%dm";
constexpr char kColourReset[] = "\e[0m";
constexpr char kConsoleHeader[] = "%s file:%s fun:%s line:%d\n";
constexpr char kLogHeader[] = "file:%s fun:%s line:%d\n";
constexpr char kAssertTag[] = "[sensor assert]";
constexpr char kFailedCheckText[] = "%s   ~~~Assertion failed.\n";
constexpr char kNoExtraMessage[] = "";
constexpr char kAssertExpression[] = "bRet";

// kOwnColour: the class takes the colour of the message.
constexpr int kOwnColour = -1;

struct MsgClassRow {
    SnsMsgClass cls;
    const char* tag; // nullptr: no header line
    int32_t minLevel; // written when g_nDebugLevel is at least this
    int colour;
    bool logged;
};

constexpr MsgClassRow kMsgClasses[] = {
    {SnsMsgClass::Assert, kAssertTag, 0, kColourRed, true},
    {SnsMsgClass::Warn, "[sensor warn]", 4, kColourPlain, true},
    {SnsMsgClass::Debug, "[sensor dbg]", 6, kOwnColour, false},
    {SnsMsgClass::Error, "[sensor err]", 6, kColourPlain, false},
    {SnsMsgClass::Info, "[sensor info]", 7, kOwnColour, false},
    {SnsMsgClass::Print, nullptr, 6, kOwnColour, false},
};

static_assert(std::size(kMsgClasses) == static_cast<size_t>(SnsMsgClass::Print) + 1, "one row per message class");

// A value outside the classes is written as a failed check, so it is never lost.
const MsgClassRow& classRow(SnsMsgClass cls)
{
    for (const MsgClassRow& row : kMsgClasses) {
        if (row.cls == cls)
            return row;
    }
    return kMsgClasses[0];
}

// Where a message comes from; the header line shows it.
struct MsgSource {
    const char* file;
    const char* func;
    int line;
};

// Holds standard output for one message so that messages of several threads do not mix.
class StdoutLock {
public:
    StdoutLock() { flockfile(stdout); }
    ~StdoutLock() { funlockfile(stdout); }
    StdoutLock(const StdoutLock&) = delete;
    StdoutLock& operator=(const StdoutLock&) = delete;
};

void writeConsole(const MsgClassRow& row, const MsgSource* source, int colour, const char* fmt, va_list args)
{
    StdoutLock lock;
    std::printf(kColourPrefix, kColourPlain, colour);
    if (source != nullptr)
        std::printf(kConsoleHeader, row.tag, source->file, source->func, source->line);
    std::vprintf(fmt, args);
    std::fputs(kColourReset, stdout);
    std::fflush(stdout);
}

void writeLog(const char* tag, const MsgSource* source, const char* fmt, va_list args)
{
    GVLogger logger;
    const std::string path = sensorDevicePath(kErrorLogFile);
    logger.init(path.c_str(), kLogMaxBytes, kLogKeepFiles);
    char text[kLogTextSize] = {0};
    if (source != nullptr) {
        std::snprintf(text, sizeof(text), kLogHeader, source->file, source->func, source->line);
        logger.writeLog(tag, text);
    }
    std::vsnprintf(text, sizeof(text), fmt, args);
    logger.writeLog(tag, text);
}

bool levelAllows(const MsgClassRow& row)
{
    updateDebugLevel();
    return g_nDebugLevel.load() >= row.minLevel;
}

// Whether the control file was there at the last look. Only the order of the look-ups depends
// on it, never the result: with the file there, opening it first spares every message a
// separate test for it; with it missing, that test is cheaper than a failed open.
std::atomic<bool> g_bControlFileSeen{false};

// One message of the class; source nullptr leaves out the header line and its log entry.
void emitMessage(const MsgClassRow& row, const MsgSource* source, int colour, const char* fmt, va_list args)
{
    if (!levelAllows(row))
        return;
    const int shown = row.colour == kOwnColour ? colour : row.colour;
    va_list logArgs;
    va_copy(logArgs, args);
    // The console comes first, so it does not depend on the log being writable.
    writeConsole(row, row.tag != nullptr ? source : nullptr, shown, fmt, args);
    if (row.logged)
        writeLog(row.tag, source, fmt, logArgs);
    va_end(logArgs);
}

void emitFailedCheckMessage(const MsgSource* source, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void emitFailedCheckMessage(const MsgSource* source, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    emitMessage(classRow(SnsMsgClass::Assert), source, kColourRed, fmt, args);
    va_end(args);
}

} // namespace

std::atomic<int32_t> g_nDebugLevel{kDefaultDebugLevel};
std::atomic<bool> g_bEnAssert{false};

namespace {

void resetDebugLevel()
{
    g_bControlFileSeen.store(false, std::memory_order_relaxed);
    g_nDebugLevel = kDefaultDebugLevel;
    g_bEnAssert = false;
}

} // namespace

void updateDebugLevel()
{
    const std::string path = sensorDevicePath(kDebugSignFile);
    if (!g_bControlFileSeen.load(std::memory_order_relaxed) && access(path.c_str(), F_OK) != 0) {
        resetDebugLevel();
        return;
    }
    GVFile file;
    if (!file.open(path.c_str(), GVFile::modeRead)) {
        // A missing file returns to the defaults; one that is there but will not open leaves them.
        if (errno == ENOENT || access(path.c_str(), F_OK) != 0)
            resetDebugLevel();
        return;
    }
    g_bControlFileSeen.store(true, std::memory_order_relaxed);
    // Lines come whole up to the host's line cap, so a long first line does not take the second.
    const std::string level = GVFile::ReadOneLine(file.getFileHandle());
    g_nDebugLevel = level.empty() ? kDefaultDebugLevel : sensorDecimal(level.c_str());
    const std::string assertSwitch = GVFile::ReadOneLine(file.getFileHandle());
    g_bEnAssert = !assertSwitch.empty() && sensorDecimal(assertSwitch.c_str()) != 0;
    file.close();
}

void snsMessage(SnsMsgClass cls, const char* file, const char* func, int line, int colour, const char* fmt, ...)
{
    const MsgSource source{file, func, line};
    va_list args;
    va_start(args, fmt);
    emitMessage(classRow(cls), &source, colour, fmt, args);
    va_end(args);
}

bool snsFailedCheck(const char* file, const char* func, const char* signature, int line, const char* condition,
                    const char* extraFmt, ...)
{
    const MsgSource source{file, func, line};
    emitFailedCheckMessage(&source, kFailedCheckText, condition);

    va_list args;
    va_start(args, extraFmt);
    emitMessage(classRow(SnsMsgClass::Assert), nullptr, kColourRed, extraFmt != nullptr ? extraFmt : kNoExtraMessage,
                args);
    va_end(args);

    if (g_bEnAssert.load())
        __assert_fail(kAssertExpression, file, static_cast<unsigned int>(line), signature);
    return false;
}
