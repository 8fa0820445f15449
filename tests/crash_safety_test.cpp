// Saving processes killed at random moments: every scheme file and the version file stays whole.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "GavrelTime.h"
#include "ISensorController.h"
#include "SensorFile.h"
#include "TestSupport.h"

namespace {

constexpr int kKills = 300;
// When none of them landed in the middle of a save (a loaded machine may be unlucky), the test
// goes on killing until one does, up to this many.
constexpr int kMaxKills = 3000;
constexpr unsigned kSeed = 20240807;
// A kill comes after this many finished saves at most, then after up to this many turns of a
// busy loop (a few milliseconds). Spinning, not yielding: on a loaded machine each yield gives the
// core away for a whole time slice, and the kills took minutes instead of seconds.
constexpr int kMaxSavesBeforeKill = 2;
constexpr int kMaxSpinsBeforeKill = 16000000;

constexpr int kCameraId = 1;
constexpr char kReferenceDetail[] = "(isInfrared=1)(lens=1)(iris=1)(sensorType=IMX327)(max_scheme=4)";
constexpr u32 kSchemes = 4;
constexpr u32 kChangedKey = KEY_BRIGHTNESS;
// Save i gives scheme i % kSchemes the value kFirstValue + i, and the version file one of two
// layout versions: the controller's own, or another one that the next start-up throws out.
constexpr int32_t kFirstValue = 1000;
constexpr u32 kOwnVersion = 8;
constexpr u32 kOtherVersion = 7;

constexpr char kReady = 'r';
constexpr char kGo = 'g';
constexpr size_t kFileNameSize = 256;

u32 versionOfSave(u32 save) { return save % 2 == 0 ? kOtherVersion : kOwnVersion; }
u32 schemeOfSave(u32 save) { return save % kSchemes; }
int32_t valueOfSave(u32 save) { return kFirstValue + static_cast<int32_t>(save); }

std::string schemeFile(u32 scheme)
{
    char name[kFileNameSize] = {0};
    std::snprintf(name, sizeof(name), "/mnt/mtd/code/config_file/sensor%u.cfg", scheme);
    return name;
}

// The child: starts a controller on the device root, says it is ready, waits for the go, then
// saves for ever, writing the number of each finished save to progress.
[[noreturn]] void savingChild(int control, int progress)
{
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    GavrelTime::setInstant(true);
    ISensorController c;
    c.setChannelID(kCameraId);
    ModuleConfigure configure;
    configure.setModuleId(1);
    configure.setDetail(kReferenceDetail);
    c.init(configure);
    char byte = kReady;
    if (write(progress, &byte, 1) != 1 || read(control, &byte, 1) != 1)
        _exit(1);
    for (u32 save = 0;; ++save) {
        c.setParamScheme(static_cast<int>(schemeOfSave(save)));
        c.setParameter(kChangedKey, valueOfSave(save), true);
        c.flush();
        setVersion(versionOfSave(save));
        if (write(progress, &save, sizeof(save)) != sizeof(save))
            _exit(1);
    }
}

std::optional<int32_t> valueOf(const std::vector<KeyVal>& records, u32 key)
{
    for (const KeyVal& kv : records) {
        if (kv.key == key)
            return kv.value;
    }
    return std::nullopt;
}

// The records with the key's value replaced.
std::vector<KeyVal> withValue(std::vector<KeyVal> records, u32 key, int32_t value)
{
    for (KeyVal& kv : records) {
        if (kv.key == key) {
            kv.value = value;
            break;
        }
    }
    return records;
}

u32 versionIn(const std::string& bytes)
{
    u32 version = 0;
    std::memcpy(&version, bytes.data(), std::min(bytes.size(), sizeof(version)));
    return version;
}

class CrashSafety : public ::testing::Test {
protected:
    // What the files held when the child was ready: the start of this round.
    void takeBaseline()
    {
        for (u32 s = 0; s < kSchemes; ++s)
            baseline[s] = root.read(schemeFile(s));
        baselineVersion = root.read(kVersionFile);
    }

    // Every scheme file holds its baseline with the value of its last finished save or of the
    // save under way; the version file likewise.
    void expectWholeFiles(int kill, std::optional<u32> lastFinished)
    {
        const u32 underWay = lastFinished ? *lastFinished + 1 : 0;
        for (u32 s = 0; s < kSchemes; ++s) {
            std::vector<std::string> allowed;
            std::optional<u32> lastOfScheme;
            for (u32 save = 0; lastFinished && save <= *lastFinished; ++save)
                lastOfScheme = schemeOfSave(save) == s ? std::optional<u32>(save) : lastOfScheme;
            const std::vector<KeyVal> records = keyValsOf(baseline[s]);
            allowed.push_back(lastOfScheme ? keyValBytes(withValue(records, kChangedKey, valueOfSave(*lastOfScheme)))
                                           : baseline[s]);
            if (schemeOfSave(underWay) == s)
                allowed.push_back(keyValBytes(withValue(records, kChangedKey, valueOfSave(underWay))));
            const std::string now = root.read(schemeFile(s));
            const std::optional<int32_t> value = valueOf(keyValsOf(now), kChangedKey);
            EXPECT_TRUE(now == allowed.front() || now == allowed.back())
                << "kill " << kill << ", scheme " << s << ": " << now.size() << " bytes, value "
                << (value ? std::to_string(*value) : "none");
        }
        const std::string version = root.read(kVersionFile);
        const std::string oldVersion = lastFinished ? versionBytes(versionOfSave(*lastFinished)) : baselineVersion;
        EXPECT_TRUE(version == oldVersion || version == versionBytes(versionOfSave(underWay)))
            << "kill " << kill << ": version file of " << version.size() << " bytes, " << versionIn(version);
    }

    static std::string versionBytes(u32 version)
    {
        return std::string(reinterpret_cast<char*>(&version), sizeof(version));
    }

    bool tempFileLeft() const
    {
        for (u32 s = 0; s < kSchemes; ++s) {
            if (root.exists(schemeFile(s) + ".tmp"))
                return true;
        }
        return root.exists(std::string(kVersionFile) + ".tmp");
    }

    DeviceRoot root;
    std::string baseline[kSchemes];
    std::string baselineVersion;
};

TEST_F(CrashSafety, KilledSavesLeaveEverySchemeAndTheVersionWhole)
{
    std::mt19937 random(kSeed);
    int kills = 0;
    int killedMidSave = 0;
    long saves = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int kill = 0; kill < kKills || (killedMidSave == 0 && kill < kMaxKills); ++kill) {
        int control[2] = {-1, -1};
        int progress[2] = {-1, -1};
        ASSERT_EQ(pipe(control), 0);
        ASSERT_EQ(pipe(progress), 0);
        std::fflush(stdout);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(control[1]);
            close(progress[0]);
            savingChild(control[0], progress[1]);
        }
        close(control[0]);
        close(progress[1]);
        char byte = 0;
        ASSERT_EQ(read(progress[0], &byte, 1), 1) << "the child did not start";
        takeBaseline();
        ASSERT_EQ(write(control[1], &kGo, 1), 1);

        std::optional<u32> lastFinished;
        u32 save = 0;
        const int wanted = std::uniform_int_distribution<int>(0, kMaxSavesBeforeKill)(random);
        for (int i = 0; i < wanted && read(progress[0], &save, sizeof(save)) == sizeof(save); ++i)
            lastFinished = save;
        const int spins = std::uniform_int_distribution<int>(0, kMaxSpinsBeforeKill)(random);
        for (volatile int i = 0; i < spins; i = i + 1) {
        }
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // Saves that finished before the kill, reported after the ones read above.
        close(control[1]);
        while (read(progress[0], &save, sizeof(save)) == sizeof(save))
            lastFinished = save;
        close(progress[0]);

        expectWholeFiles(kill, lastFinished);
        ++kills;
        killedMidSave += tempFileLeft() ? 1 : 0;
        saves += lastFinished ? *lastFinished + 1 : 0;
        if (HasFailure())
            break;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%d kills (%d in the middle of a save), %ld saves finished, %.1f s\n", kills, killedMidSave, saves,
                seconds);
    EXPECT_GT(killedMidSave, 0) << "no kill landed while a save was under way";
}

} // namespace
