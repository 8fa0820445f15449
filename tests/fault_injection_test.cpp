// Faults injected under a running controller: refused processor commands and file-layer failures.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <linux/capability.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "GVFile.h"
#include "RunningController.h"
#include "SensorFile.h"
#include "TiXmlDocumentEx.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLayerChannel = 0;
constexpr int kRefused = -1;

// The neighbours of a refused record in a host text: one before it, one after it; a second pair
// stands in when the refused row uses one of the first pair's keys or commands.
constexpr u32 kNeighbours[][2] = {{KEY_CONTRAST, KEY_SHARPNESS}, {KEY_SATURATION, KEY_BRIGHTNESS}};

// Handlers whose success is the video-stream module's (or always theirs), not the layer's.
const SensorHandler kLayerDoesNotDecide[] = {&ISensorController::doHwdr, &ISensorController::doImageAdjust,
                                             &ISensorController::doIaCmd_PanoTuning};

// A dynamic command whose styling stays as the layer reports it while another one is refused.
constexpr u32 kWitnessDynamicKey = KEY_MAX_SHUTTER;
// A value the layer corrects (to the top of the shutter range at 25 fps).
constexpr u32 kCorrectedKey = KEY_FIX_SHUTTER;
constexpr int32_t kUncorrectedValue = 99;
constexpr int32_t kCorrectedValue = 17;

constexpr char kErrorLog[] = "/mnt/mtd/log/SensorError.log";

std::vector<keycmd> tableRows()
{
    u32 count = 0;
    const keycmd* rows = sensorKeyCmdRows(&count);
    return std::vector<keycmd>(rows, rows + count);
}

template <size_t N>
bool isOneOf(SensorHandler handler, const SensorHandler (&handlers)[N])
{
    for (SensorHandler h : handlers) {
        if (h == handler)
            return true;
    }
    return false;
}

std::optional<int32_t> schemeValue(RunningController& run, int scheme, u32 key)
{
    for (const KeyVal& kv : run.scheme(scheme)) {
        if (kv.key == key)
            return kv.value;
    }
    return std::nullopt;
}

std::string pairText(const std::vector<KeyVal>& records)
{
    std::string text;
    std::vector<KeyVal> copy = records;
    keyval_st2str(text, copy.data(), static_cast<u32>(copy.size()));
    return text;
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A running controller on scheme 0 whose worker is stopped, so only the test calls the layer.
class ProcessorFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.start();
        run.stopWorker();
        ASSERT_EQ(run.curScheme(), 0);
    }
    void TearDown() override { std::printf("%d faults injected\n", injected); }

    // The record of a row's key with a value that differs from the one cached.
    KeyVal changedRecord(u32 key)
    {
        const std::optional<int32_t> cached = schemeValue(run, 0, key);
        return {key, cached ? *cached + 1 : 1};
    }

    RunningController run;
    ISensorController& c() { return run.controller(); }
    int injected = 0;
};

TEST_F(ProcessorFaults, EachRefusedSetEndsTheWalkAtItsKey)
{
    for (const keycmd& row : tableRows()) {
        if (row.func == nullptr)
            continue; // stored only: the layer never hears of it
        SCOPED_TRACE(row.key_name);
        const u32* pair = kNeighbours[0];
        if (row.key == pair[0] || row.key == pair[1] || row.ia_cmd == pair[0] || row.ia_cmd == pair[1])
            pair = kNeighbours[1];
        const KeyVal before = changedRecord(pair[0]);
        const KeyVal refused = changedRecord(row.key);
        const KeyVal after = changedRecord(pair[1]);
        const std::optional<int32_t> refusedCached = schemeValue(run, 0, row.key);
        const bool layerDecides = !isOneOf(row.func, kLayerDoesNotDecide);

        simisp::clearCalls();
        simisp::failCommand(kLayerChannel, row.ia_cmd, IA_CMD_OPT_SET, kRefused);
        const int result = c().setParameters(pairText({before, refused, after}), true);
        ++injected;

        EXPECT_EQ(simisp::callsOf(before.key, IA_CMD_OPT_SET).size(), 1u) << "the record before is applied";
        EXPECT_EQ(schemeValue(run, 0, before.key), before.value) << "and cached";
        if (layerDecides) {
            EXPECT_EQ(result, -static_cast<int>(row.key));
            EXPECT_EQ(schemeValue(run, 0, row.key), refusedCached) << "the refused record is not cached";
            EXPECT_TRUE(simisp::callsOf(after.key).empty()) << "the record after is not handled";
            EXPECT_EQ(schemeValue(run, 0, after.key), after.value - 1) << "nor cached";
        } else {
            EXPECT_EQ(result, SNS_SUCCESS) << "only the module decides for this handler";
            EXPECT_EQ(schemeValue(run, 0, after.key), after.value);
        }

        // The controller keeps working: the same text, now accepted, applies what is still new.
        simisp::clearFailures();
        EXPECT_EQ(c().setParameters(pairText({before, refused, after}), true), SNS_SUCCESS);
        EXPECT_EQ(schemeValue(run, 0, after.key), after.value);
    }
}

TEST_F(ProcessorFaults, EachRefusedReadFailsOnlyForKeysTheSchemeLacks)
{
    const std::vector<u32> unsetInfrared = {KEY_IR_SWITCH, KEY_IR_MODE, KEY_IR_MANUAL_STRG_NEAR,
                                            KEY_IR_MANUAL_STRG_MEDIUM, KEY_IR_MANUAL_STRG_FAR};
    for (const keycmd& row : tableRows()) {
        SCOPED_TRACE(row.key_name);
        const std::optional<int32_t> cached = schemeValue(run, 0, row.key);
        const bool unset = std::find(unsetInfrared.begin(), unsetInfrared.end(), row.key) != unsetInfrared.end();
        // A read goes to the layer with the key itself as the command.
        simisp::failCommand(kLayerChannel, row.key, IA_CMD_OPT_GET, kRefused);
        int value = 0;
        StdoutCapture console;
        const bool read = c().getParameter(static_cast<int>(row.key), value);
        const std::string text = console.text();
        ++injected;
        if (cached) {
            EXPECT_TRUE(read);
            EXPECT_EQ(value, *cached) << "answered from the scheme";
        } else if (unset) {
            EXPECT_TRUE(read);
            EXPECT_EQ(value, -1);
        } else {
            EXPECT_FALSE(read);
            EXPECT_TRUE(contains(text, "get key(" + std::to_string(row.key) + ") val from 2a err")) << text;
            std::string pairs;
            EXPECT_TRUE(c().getParameters("(" + std::to_string(row.key) + ",34)", pairs));
            EXPECT_EQ(pairs, "(34," + std::to_string(*schemeValue(run, 0, KEY_BRIGHTNESS)) + ")")
                << "the refused key is left out of the text";
        }
        simisp::clearFailures();
        EXPECT_TRUE(c().getParameter(static_cast<int>(row.key), value)) << "the controller keeps working";
    }
}

// The value that the page shows for a setting; -1 when it has none.
int pageValue(const std::string& page, u32 key)
{
    TiXmlDocumentEx doc;
    int value = -1;
    if (doc.LoadMem(page.c_str(), TIXML_ENCODING_UTF8))
        getDnaValbyCmdId(doc.RootElement(), static_cast<int>(key), value);
    return value;
}

TEST_F(ProcessorFaults, EachRefusedRangeLeavesItsSettingBareAndStylesTheRest)
{
    simisp::setDynamicCommands(kLayerChannel, {kWitnessDynamicKey});
    const int witnessStyled = pageValue(c().getUIStyleFile(), kWitnessDynamicKey);
    ASSERT_NE(witnessStyled, -1);
    for (const keycmd& row : tableRows()) {
        if (row.key == kWitnessDynamicKey)
            continue;
        SCOPED_TRACE(row.key_name);
        simisp::setDynamicCommands(kLayerChannel, {row.key, kWitnessDynamicKey});
        simisp::failCommand(kLayerChannel, row.key, IA_CMD_OPT_GET_PARAM_RNAGE, kRefused);
        const std::string page = c().getUIStyleFile();
        ++injected;

        TiXmlDocumentEx doc;
        ASSERT_TRUE(doc.LoadMem(page.c_str(), TIXML_ENCODING_UTF8)) << "the page is a whole document";
        TiXmlElement* refused = nullptr;
        getNodebyCmdId(doc.RootElement(), static_cast<int>(row.key), refused);
        if (refused != nullptr) {
            // The cleared range: default 0, no allowed value.
            EXPECT_STREQ(refused->Attribute("value"), "0");
            EXPECT_EQ(refused->FirstChildElement(), nullptr);
        }
        EXPECT_EQ(pageValue(page, kWitnessDynamicKey), witnessStyled)
            << "the other dynamic setting is styled as reported";

        int defaultValue = -1;
        std::string allowed;
        if (c().getSensorParamRange(static_cast<int>(row.key), defaultValue, allowed)) {
            EXPECT_EQ(allowed, "") << "a refused range offers nothing";
        }
        simisp::clearFailures();
    }
    simisp::setDynamicCommands(kLayerChannel, {KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_IRIS_POSITION,
                                               KEY_AUTO_FOCUS_NEAR_LIMIT});
    int defaultValue = -1;
    std::string allowed;
    EXPECT_TRUE(c().getSensorParamRange(KEY_MAX_SHUTTER, defaultValue, allowed)) << "the controller keeps working";
    EXPECT_FALSE(allowed.empty());
}

TEST_F(ProcessorFaults, EachRefusedCorrectionLeavesItsValueAndCorrectsTheRest)
{
    for (const keycmd& row : tableRows()) {
        if (row.key == kCorrectedKey)
            continue;
        SCOPED_TRACE(row.key_name);
        const std::optional<int32_t> before = schemeValue(run, 0, row.key);
        run.setValue(0, kCorrectedKey, kUncorrectedValue);
        simisp::setDynamicCommands(kLayerChannel, {row.key, kCorrectedKey});
        simisp::failCommand(kLayerChannel, row.key, IA_CMD_OPT_CORRECT_PARAM, kRefused);
        std::string all;
        EXPECT_TRUE(c().getAllParameters(all));
        ++injected;
        EXPECT_EQ(schemeValue(run, 0, row.key), before) << "the refused correction changes nothing";
        EXPECT_EQ(schemeValue(run, 0, kCorrectedKey), kCorrectedValue) << "the other dynamic value is corrected";
        EXPECT_TRUE(contains(all, "(" + std::to_string(kCorrectedKey) + "," + std::to_string(kCorrectedValue) + ")"));
        simisp::clearFailures();
    }
}

// The file layer's faults.

constexpr char kWarningLevel[] = "4\n0\n";
constexpr char kSchemeDir[] = "/mnt/mtd/code/config_file";
constexpr char kTempSuffix[] = ".tmp";
constexpr u32 kOtherVersion = 9;
constexpr int kChildAsExpected = 0;
constexpr int kChildOtherResult = 1;
// A full disk: the scheme file gets two records' room, the version file half its bytes.
constexpr rlim_t kSchemeRoom = 2 * sizeof(KeyVal);
constexpr rlim_t kVersionRoom = sizeof(u32) / 2;
constexpr size_t kPipeChunk = 4096;
constexpr int kLoggedFiles = 3; // the error log keeps this many rotated files beside itself

// The error log with its rotated files, oldest first.
std::string errorLog(const DeviceRoot& root)
{
    std::string text;
    for (int i = kLoggedFiles; i >= 1; --i)
        text += root.read(std::string(kErrorLog) + "." + std::to_string(i));
    return text + root.read(kErrorLog);
}

void clearErrorLog(const DeviceRoot& root)
{
    for (int i = 1; i <= kLoggedFiles; ++i)
        root.remove(std::string(kErrorLog) + "." + std::to_string(i));
    root.remove(kErrorLog);
}

struct ChildRun {
    int status;
    std::string console; // what the child printed: a full disk keeps the report out of the log
};

// fn run in a child process: its exit status (kChildOtherResult when it did not exit) and its
// standard output, read through a pipe, which no file-size limit cuts short.
ChildRun inChild(const std::function<bool()>& fn)
{
    std::fflush(stdout);
    int console[2] = {-1, -1};
    if (pipe(console) != 0)
        return {kChildOtherResult, ""};
    const pid_t pid = fork();
    if (pid == 0) {
        close(console[0]);
        dup2(console[1], STDOUT_FILENO);
        const bool asExpected = fn();
        std::fflush(stdout);
        _exit(asExpected ? kChildAsExpected : kChildOtherResult);
    }
    close(console[1]);
    ChildRun result{kChildOtherResult, ""};
    char chunk[kPipeChunk];
    for (ssize_t got; (got = read(console[0], chunk, sizeof(chunk))) > 0;)
        result.console.append(chunk, static_cast<size_t>(got));
    close(console[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

// Root ignores permission bits; without these capabilities they hold for it too.
bool dropPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    return syscall(SYS_capset, &header, data) == 0;
}

// A disk with room for only so many more bytes per file: writes beyond it come back short.
void limitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The scheme directory and its files, read-only as on a read-only mount, or writable again.
void setWritable(const DeviceRoot& root, bool writable)
{
    const fs::perms write = fs::perms::owner_write;
    const fs::perm_options how = writable ? fs::perm_options::add : fs::perm_options::remove;
    for (const fs::directory_entry& entry : fs::directory_iterator(root.file(kSchemeDir)))
        fs::permissions(entry.path(), write, how);
    fs::permissions(root.file(kSchemeDir), write, how);
}

std::vector<std::string> leftTemporaryFiles(const DeviceRoot& root)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(root.file(kSchemeDir), ec)) {
        if (entry.path().extension() == kTempSuffix)
            found.push_back(entry.path().string());
    }
    return found;
}

// A running controller whose worker is stopped, so a child process can be forked safely.
class FileFaults : public ::testing::Test {
protected:
    void startStopped()
    {
        run.start();
        run.stopWorker();
    }
    ISensorController& c() { return run.controller(); }

    // Every scheme file is absent or whole: as many records as the controller holds.
    void expectNoSchemeFileShort()
    {
        for (u32 s = 0; s < run.schemeSum(); ++s) {
            if (!run.root().exists(run.schemeFilePath(static_cast<int>(s))))
                continue;
            EXPECT_EQ(run.schemeFileBytes(static_cast<int>(s)).size(), run.keyValSum() * sizeof(KeyVal))
                << "scheme " << s;
        }
        EXPECT_EQ(leftTemporaryFiles(run.root()), std::vector<std::string>());
    }

    void TearDown() override { std::printf("%d file faults injected\n", faultsInjected); }

    RunningController run;
    int faultsInjected = 0;
};

// The directory is broken before the start, so each case has a controller of its own.
TEST(FileFaultsAtStart, UnwritableSchemeDirectoryIsReportedAndTheFactoryValuesServe)
{
    const struct {
        const char* name;
        std::function<void(const DeviceRoot&)> breakDirectory;
    } rows[] = {
        {"missing directory", [](const DeviceRoot& root) { fs::remove_all(root.file(kSchemeDir)); }},
        {"a file in its place",
         [](const DeviceRoot& root) {
             fs::remove_all(root.file(kSchemeDir));
             root.write(kSchemeDir, "not a directory");
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RunningController broken;
        row.breakDirectory(broken.root());
        broken.start();
        const std::string startLog = errorLog(broken.root());
        EXPECT_TRUE(contains(startLog, "file.open(file_name, GVFile::modeWrite | GVFile::modeTruncate)")) << startLog;
        EXPECT_TRUE(contains(startLog, "file.open(file_name)")) << startLog;
        EXPECT_TRUE(contains(startLog, "SNS_SUCCESS == setVersion(m_nVersion)")) << startLog;
        const u32 factory = broken.schemeSum();
        EXPECT_EQ(pairText(broken.scheme(0)), pairText(broken.scheme(static_cast<int>(factory))))
            << "scheme 0 holds the factory values";

        // Parameters still apply; only the save fails, with its report.
        EXPECT_EQ(broken.controller().setParameter(KEY_BRIGHTNESS, 77, true), SNS_SUCCESS);
        EXPECT_EQ(broken.value(0, KEY_BRIGHTNESS), 77);
        clearErrorLog(broken.root());
        EXPECT_EQ(broken.controller().flush(), kRefused);
        EXPECT_TRUE(contains(errorLog(broken.root()), "nSize == sizeof(KeyVal)*p_nKeyValSum"));
        u32 version = 0;
        EXPECT_EQ(getVersion(&version), kRefused);

        // Once the directory is back, the next save writes the whole scheme.
        std::error_code ec;
        fs::remove(broken.root().file(kSchemeDir), ec);
        fs::create_directories(broken.root().file(kSchemeDir));
        EXPECT_EQ(broken.controller().flush(), SNS_SUCCESS);
        EXPECT_EQ(keyValsOf(broken.schemeFileBytes(0)).size(), broken.keyValSum());
    }
    std::printf("%zu file faults injected\n", std::size(rows));
}

TEST_F(FileFaults, ReadOnlyFilesKeepTheirContent)
{
    startStopped();
    const std::string oldScheme = run.schemeFileBytes(0);
    const std::string oldVersion = run.root().read(kVersionFile);
    ASSERT_EQ(c().setParameter(KEY_BRIGHTNESS, 78, true), SNS_SUCCESS);
    setWritable(run.root(), false);
    clearErrorLog(run.root());

    const ChildRun child = inChild([&] {
        return dropPermissionOverride() && c().flush() == kRefused && setVersion(kOtherVersion) == kRefused;
    });
    setWritable(run.root(), true);
    EXPECT_EQ(child.status, kChildAsExpected) << "flush and setVersion fail on read-only files";
    faultsInjected += 2;
    EXPECT_EQ(run.schemeFileBytes(0), oldScheme);
    EXPECT_EQ(run.root().read(kVersionFile), oldVersion);
    const std::string log = errorLog(run.root());
    EXPECT_TRUE(contains(log, "file.open(file_name, GVFile::modeWrite | GVFile::modeTruncate)")) << log;
    expectNoSchemeFileShort();

    EXPECT_EQ(c().flush(), SNS_SUCCESS) << "writable again, the save goes through";
    EXPECT_NE(run.schemeFileBytes(0), oldScheme);
}

TEST_F(FileFaults, FullDiskCutsTheWriteShortAndKeepsTheOldFilesWhole)
{
    startStopped();
    const std::string oldScheme = run.schemeFileBytes(0);
    const std::string oldVersion = run.root().read(kVersionFile);
    ASSERT_EQ(c().setParameter(KEY_BRIGHTNESS, 79, true), SNS_SUCCESS);
    clearErrorLog(run.root());

    const ChildRun scheme = inChild([&] {
        limitFileSize(kSchemeRoom);
        return c().flush() == kRefused;
    });
    EXPECT_EQ(scheme.status, kChildAsExpected) << "a short scheme write fails the save";
    EXPECT_TRUE(contains(scheme.console, "nSize == sizeof(KeyVal)*p_nKeyValSum")) << scheme.console;
    const ChildRun version = inChild([&] {
        limitFileSize(kVersionRoom);
        return setVersion(kOtherVersion) == kRefused;
    });
    EXPECT_EQ(version.status, kChildAsExpected) << "a short version write fails";
    EXPECT_TRUE(contains(version.console, "file_len == (nSize=file.write(data, file_len))")) << version.console;
    faultsInjected += 2;
    EXPECT_EQ(run.schemeFileBytes(0), oldScheme);
    EXPECT_EQ(run.root().read(kVersionFile), oldVersion);
    expectNoSchemeFileShort();

    EXPECT_EQ(c().flush(), SNS_SUCCESS) << "with room again, the save goes through";
    EXPECT_NE(run.schemeFileBytes(0), oldScheme);
}

// Every sync of the host's files fails while it lives.
class FailingSyncs {
public:
    FailingSyncs() { GVFile::failSyncs(true); }
    ~FailingSyncs() { GVFile::failSyncs(false); }
    FailingSyncs(const FailingSyncs&) = delete;
    FailingSyncs& operator=(const FailingSyncs&) = delete;
};

TEST_F(FileFaults, FailingSyncFailsTheSaveAndKeepsTheOldFilesWhole)
{
    startStopped();
    const std::string oldScheme = run.schemeFileBytes(0);
    const std::string oldVersion = run.root().read(kVersionFile);
    ASSERT_EQ(c().setParameter(KEY_BRIGHTNESS, 80, true), SNS_SUCCESS);
    clearErrorLog(run.root());
    {
        const FailingSyncs failing;
        EXPECT_EQ(c().flush(), kRefused);
        EXPECT_EQ(setVersion(kOtherVersion), kRefused);
    }
    faultsInjected += 2;
    EXPECT_EQ(run.schemeFileBytes(0), oldScheme);
    EXPECT_EQ(run.root().read(kVersionFile), oldVersion);
    const std::string log = errorLog(run.root());
    EXPECT_TRUE(contains(log, "file.sync()")) << log;
    expectNoSchemeFileShort();

    EXPECT_EQ(c().flush(), SNS_SUCCESS) << "with syncs working again, the save goes through";
    EXPECT_EQ(run.schemeFileBytes(0), keyValBytes(run.scheme(0)));
}

TEST_F(FileFaults, ShortFilesAtStartAreReportedAndTheRestIsFactory)
{
    // Warnings too: the start-up tells of an unreadable version only at this level.
    run.root().setDebugSign(kWarningLevel);
    startStopped();
    const std::vector<KeyVal> saved = keyValsOf(run.schemeFileBytes(0));
    run.stop();
    // The saved records with other values, so that what the file gave can be told from the factory's.
    std::vector<KeyVal> changed = saved;
    for (KeyVal& kv : changed)
        kv.value += 7;
    const std::string changedBytes = keyValBytes(changed);
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        size_t recordsFromFile; // scheme 0's whole records that come from the file
        bool rebuilt;           // the version is not readable: every scheme file is made anew
    } rows[] = {
        {"empty scheme file", "scheme", "", 0, false},
        {"two records", "scheme", changedBytes.substr(0, 2 * sizeof(KeyVal)), 2, false},
        {"two and a half records", "scheme", changedBytes.substr(0, 5 * sizeof(KeyVal) / 2), 2, false},
        {"one byte of version", "version", std::string(1, '\x08'), 0, true},
        {"three bytes of version", "version", std::string("\x08\0\0", 3), 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        run.root().write(run.schemeFilePath(0), changedBytes);
        run.root().write(std::string(row.file) == "version" ? kVersionFile : run.schemeFilePath(0), row.bytes);
        clearErrorLog(run.root());
        startStopped();
        ++faultsInjected;

        const std::vector<KeyVal> scheme = run.scheme(0);
        const std::vector<KeyVal> factory = run.scheme(static_cast<int>(run.schemeSum()));
        ASSERT_EQ(scheme.size(), saved.size());
        for (size_t i = 0; i < scheme.size(); ++i) {
            const bool fromFile = i < row.recordsFromFile;
            // Scheme 0's records are applied at start, and the scheme mode keeps its own rule.
            if (scheme[i].key == KEY_SCHEME_MODE)
                continue;
            EXPECT_EQ(scheme[i].value, fromFile ? changed[i].value : factory[i].value) << "record " << i;
        }
        const std::string log = errorLog(run.root());
        if (row.rebuilt) {
            EXPECT_TRUE(contains(log, "check the sensor version")) << log;
            EXPECT_EQ(run.root().read(kVersionFile), std::string("\x08\0\0\0", 4));
        } else {
            EXPECT_TRUE(contains(log, "nSize == sizeof(KeyVal)*p_nKeyValNum")) << log;
            EXPECT_TRUE(contains(log, "nSize(" + std::to_string(row.bytes.size()) + ")")) << log;
            EXPECT_EQ(c().flush(), SNS_SUCCESS) << "the next save makes the file whole";
        }
        expectNoSchemeFileShort();
        run.stop();
    }
}

} // namespace
