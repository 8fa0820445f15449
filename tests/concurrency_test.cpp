// Every operation at once from eight host threads while the worker switches: no deadlock, one state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GavrelTime.h"
#include "RunningController.h"
#include "SensorFile.h"
#include "WorkerWatch.h"

namespace {

constexpr int kHostThreads = 8;
// The storm lasts until the hosts ran this many operations and the worker followed the light
// among them (a few seconds here; longer on a loaded machine or under a sanitizer).
constexpr long kStormOperations = 5000;
constexpr long kStormWorkerCycles = 1;
// Only a starved worker keeps the storm going this long, and only a deadlock the threads.
constexpr auto kHangGuard = std::chrono::seconds(kHangGuardSeconds);
constexpr auto kDeadline = 2 * kHangGuard;
constexpr unsigned kSeed = 20240901;
constexpr int kLayerChannel = 0;

constexpr int kRuleByTime = 1;
constexpr int kRuleByDayNight = 2;
constexpr int kFrameRates[] = {25, 30, 50, 60};
constexpr int kHoursPerDay = 24;
// Time windows of schemes 1 to 3 (hours); scheme 0 keeps the rest of the day.
constexpr int kWindows[][2] = {{6, 12}, {12, 18}, {18, 23}};

// Commands that the lens operations send straight to the layer, and the dynamic parameters that
// reading the whole scheme corrects in place: for these the processor and the scheme may differ.
constexpr u32 kSentPastTheSchemes[] = {KEY_EXPOSE_MODE,    KEY_IRIS_POSITION, KEY_AUTO_FOCUS_MODE,
                                       KEY_MF_POSITION,    KEY_MZ_POSITION,   KEY_MAX_SHUTTER,
                                       KEY_FIX_SHUTTER,    KEY_AUTO_FOCUS_NEAR_LIMIT};
// Day/night settings, which day/night mode stores without applying outside the day scheme.
constexpr u32 kDayNightKeys[] = {KEY_DN_MODE, KEY_DTN_THR, KEY_NTD_THR, KEY_DTN_H, KEY_DTN_M, KEY_NTD_H, KEY_NTD_M};
// Plain keys that the host threads change.
constexpr u32 kChangedKeys[] = {KEY_BRIGHTNESS, KEY_SATURATION, KEY_CONTRAST, KEY_SHARPNESS, KEY_MAX_GAIN};
constexpr int kValueRange = 100;
constexpr char kReadList[] = "(34,2337,2353)";
// A factory reset is far slower than the rest; a few per storm are enough.
constexpr int kFactoryResetOneIn = 20;
// The worker rests now and then: automatic switching off.
constexpr int kManualModeOneIn = 4;

template <size_t N>
bool isOneOf(const u32 (&keys)[N], u32 key)
{
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

struct HostThread {
    ISensorController& c;
    std::mt19937 random;
    u32 schemeSum;

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    u32 changedKey() { return kChangedKeys[below(static_cast<int>(std::size(kChangedKeys)))]; }
    int value() { return below(kValueRange); }
};

struct Operation {
    const char* name;
    int weight;
    std::function<void(HostThread&)> run;
};

// Every operation that takes the lock, the lens and read-out operations, and the UI documents.
const std::vector<Operation>& operations()
{
    static const std::vector<Operation> table = {
        {"setParameters", 20,
         [](HostThread& t) {
             t.c.setParameters("(" + std::to_string(t.changedKey()) + "," + std::to_string(t.value()) + ")(" +
                                   std::to_string(t.changedKey()) + "," + std::to_string(t.value()) + ")",
                               true);
         }},
        {"setParameter", 20,
         [](HostThread& t) { t.c.setParameter(static_cast<int>(t.changedKey()), t.value(), true); }},
        {"scheme rule", 4,
         [](HostThread& t) { t.c.setParameter(KEY_SCHEME_MODE, t.below(2) ? kRuleByTime : kRuleByDayNight, true); }},
        {"getParameter", 10, [](HostThread& t) {
             int v = 0;
             t.c.getParameter(static_cast<int>(t.changedKey()), v);
         }},
        {"getParameters", 5, [](HostThread& t) {
             std::string out;
             t.c.getParameters(kReadList, out);
         }},
        {"getAllParameters", 5, [](HostThread& t) {
             std::string out;
             t.c.getAllParameters(out);
         }},
        {"flush", 5, [](HostThread& t) { t.c.flush(); }},
        {"setParamScheme", 5, [](HostThread& t) { t.c.setParamScheme(t.below(static_cast<int>(t.schemeSum))); }},
        {"getParamScheme", 5, [](HostThread& t) {
             int s = 0;
             t.c.getParamScheme(s);
         }},
        {"setParamMode", 3, [](HostThread& t) { t.c.setParamMode(t.below(kManualModeOneIn) ? 1 : 0); }},
        {"getParamMode", 3, [](HostThread& t) {
             int m = 0;
             t.c.getParamMode(m);
         }},
        {"restore", 5, [](HostThread& t) { t.c.restore(static_cast<int>(t.changedKey())); }},
        {"restoreAeMode", 2, [](HostThread& t) { t.c.restoreAeMode(); }},
        {"resetToLastParameters", 3, [](HostThread& t) { t.c.resetToLastParameters(); }},
        {"resetParameters", 1, [](HostThread& t) {
             if (t.below(kFactoryResetOneIn) == 0)
                 t.c.resetParameters();
         }},
        {"getUIStyleFile", 5, [](HostThread& t) { t.c.getUIStyleFile(); }},
        {"getUICommonFile", 2, [](HostThread& t) { t.c.getUICommonFile(0); }},
        {"getUILanguageFile", 2, [](HostThread& t) { t.c.getUILanguageFile(0); }},
        {"focus", 4, [](HostThread& t) { t.below(2) ? t.c.focusFar() : t.c.focusNear(); }},
        {"iris", 4, [](HostThread& t) { t.below(2) ? t.c.irisUp() : t.c.irisDown(); }},
        {"zoom", 4, [](HostThread& t) { t.below(2) ? t.c.zoomIn() : t.c.zoomOut(); }},
        {"lens positions", 4, [](HostThread& t) {
             int position = 0;
             int ratio = 0;
             t.c.getZoomValue(position, ratio);
             t.c.setZoomValue(position);
             t.c.getFocusValue(position);
             t.c.setFocusValue(position);
             t.c.getIrisValue(position);
             t.c.setIrisValue(position);
         }},
        {"lens modes and read-outs", 4, [](HostThread& t) {
             int v = 0;
             u32 statistic = 0;
             std::string version;
             t.c.getFocusMode(v);
             t.c.setFocusMode(v);
             t.c.setPTZRunState(t.below(2));
             t.c.getAFStatistic(statistic);
             t.c.getWDR(v);
             t.c.getIRSwitch(v);
             t.c.getWhiteSwitch(v);
             t.c.getWhiteMode(v);
             t.c.getCameraVerInf(version);
         }},
        {"shutter", 4, [](HostThread& t) {
             int index = 0;
             t.c.getShutterValue(index);
             t.below(2) ? t.c.shutterUp() : t.c.shutterDown();
         }},
        {"lights and mirror", 4, [](HostThread& t) {
             t.c.setIRSwitch(t.below(2));
             t.c.setWhiteSwitch(t.below(2));
             t.c.setWhiteMode(t.below(2));
             t.c.setMirrorMode(t.below(4));
             t.c.setDNMode(t.below(3));
         }},
    };
    return table;
}

const Operation& pick(HostThread& t)
{
    int total = 0;
    for (const Operation& op : operations())
        total += op.weight;
    int at = t.below(total);
    for (const Operation& op : operations()) {
        if (at < op.weight)
            return op;
        at -= op.weight;
    }
    return operations().front();
}

// The processor keeps changing what it reports: light, frame rate (and so the shutter ranges)
// and the time of day, which the time rule follows.
void changeTheWorld(std::atomic<bool>& stop)
{
    for (unsigned step = 0; !stop.load(); ++step) {
        simisp::setDayNight(kLayerChannel, static_cast<int>(step % 2));
        simisp::setFrameRate(kLayerChannel, kFrameRates[step % std::size(kFrameRates)]);
        GVDeviceTime::pin(static_cast<int>(step % kHoursPerDay), 0);
        std::this_thread::yield();
    }
}

TEST(Concurrency, EveryOperationAtOnceEndsWholeAndConsistent)
{
    RunningController run;
    run.start();
    ISensorController& c = run.controller();
    for (size_t i = 0; i < std::size(kWindows); ++i)
        run.setWindow(static_cast<int>(i + 1), kWindows[i][0], 0, kWindows[i][1], 0);
    run.setWindow(0, 0, 0, kWindows[0][0], 0);
    ASSERT_EQ(c.setParameter(KEY_SCHEME_MODE, kRuleByDayNight, true), SNS_SUCCESS);
    const u32 schemeSum = run.schemeSum();
    simisp::clearCalls();

    // The worker's cycles that followed the light: its day/night queries.
    DayNightQueryCount worker;
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    const auto stormOver = [&] { return done.load() >= kStormOperations && worker.count() >= kStormWorkerCycles; };
    const auto started = std::chrono::steady_clock::now();
    std::thread world(changeTheWorld, std::ref(stop));
    std::future<void> hosts = std::async(std::launch::async, [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kHostThreads; ++t) {
            threads.emplace_back([&, t] {
                markHostThread();
                HostThread host{c, std::mt19937(kSeed + static_cast<unsigned>(t)), schemeSum};
                const auto giveUp = started + kHangGuard;
                while (!stormOver() && std::chrono::steady_clock::now() < giveUp) {
                    pick(host).run(host);
                    ++done;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    });
    if (hosts.wait_for(kDeadline) != std::future_status::ready) {
        // A deadlock cannot be undone from here; end the run instead of hanging it.
        std::fprintf(stderr, "Concurrency: the host threads did not end within the deadline\n");
        std::abort();
    }
    stop = true;
    world.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long cycles = worker.count();
    std::printf("%ld operations run by %d host threads in %.1f s, %ld worker cycles\n", done.load(), kHostThreads,
                seconds, cycles);
    EXPECT_GE(cycles, kStormWorkerCycles) << "the worker never followed the light";

    // The worker rests; what is left must be one whole, consistent state.
    ASSERT_TRUE(c.setParamMode(0));
    const int current = run.curScheme();
    ASSERT_GE(current, 0);
    ASSERT_LT(current, static_cast<int>(schemeSum));
    EXPECT_EQ(SensorControllerProbe::flags(c) & ISensorController::kBusyMask, 0u) << "no busy bit is left set";

    const std::vector<KeyVal> factory = run.scheme(static_cast<int>(schemeSum));
    for (u32 s = 0; s < schemeSum; ++s) {
        const std::vector<KeyVal> scheme = run.scheme(static_cast<int>(s));
        ASSERT_EQ(scheme.size(), factory.size());
        for (size_t i = 0; i < scheme.size(); ++i)
            ASSERT_EQ(scheme[i].key, factory[i].key) << "scheme " << s << " record " << i;
        const std::vector<KeyVal> file = keyValsOf(run.schemeFileBytes(static_cast<int>(s)));
        ASSERT_EQ(file.size(), factory.size()) << "scheme file " << s << " is whole";
        for (size_t i = 0; i < file.size(); ++i)
            ASSERT_EQ(file[i].key, factory[i].key) << "scheme file " << s << " record " << i;
    }
    EXPECT_EQ(run.root().read(kVersionFile), std::string("\x08\0\0\0", 4));

    // What the processor holds is what the current scheme says, for every setting that only the
    // scheme path applies.
    for (const KeyVal& kv : run.plainRecords(current)) {
        if (isOneOf(kSentPastTheSchemes, kv.key) || isOneOf(kDayNightKeys, kv.key))
            continue;
        EXPECT_EQ(simisp::value(kLayerChannel, kv.key), kv.value) << "key " << kv.key << " in scheme " << current;
    }

    // And the controller follows the last operations.
    ASSERT_EQ(c.setParameters("(34,11)(2337,12)", true), SNS_SUCCESS);
    std::string values;
    ASSERT_TRUE(c.getParameters("(34,2337)", values));
    EXPECT_EQ(values, "(34,11)(2337,12)");
    EXPECT_EQ(simisp::value(kLayerChannel, KEY_BRIGHTNESS), 11);
    ASSERT_EQ(c.flush(), SNS_SUCCESS);
    EXPECT_EQ(run.schemeFileBytes(current), keyValBytes(run.scheme(current)));
}

} // namespace
