// The replay figure: the wall time of a whole simulated day (the storm curve, the scheme switched
// by day/night) on a running controller whose worker follows the simulated clock, and its cost
// per simulated second beside the floor measured in the same run: one idle worker cycle with the
// day/night rule in force, called on the benchmark thread.
#include <chrono>

#include <benchmark/benchmark.h>

#include "DayReplay.h"
#include "FigureSummary.h"
#include "LightCurve.h"
#include "RunningController.h"

namespace {

constexpr int kParamModeSwitching = 1; // the worker switches schemes
constexpr int kSchemeByDayNight = 2;   // KEY_SCHEME_MODE: by the day/night state
constexpr int32_t kSecondsPerDay = 24 * 3600;
constexpr int kFloorCycles = 20000;
constexpr int kReplayIterations = 3;
constexpr int kCameraChannel = 1;
constexpr char kCurve[] = "storm";

void startByDayNight(RunningController& run)
{
    run.start();
    run.controller().setParamMode(kParamModeSwitching);
    run.controller().setParameter(KEY_SCHEME_MODE, kSchemeByDayNight, true);
}

// The floor: one worker cycle of the day/night rule with nothing to switch, in microseconds.
double idleCycleMicros()
{
    RunningController run;
    startByDayNight(run);
    run.stopWorker();
    ISensorController& controller = run.controller();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFloorCycles; ++i)
        controller.sensorThread();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kFloorCycles;
}

void BM_ReplayDay(benchmark::State& state)
{
    const double floorMicros = idleCycleMicros();
    RunningController run;
    startByDayNight(run);
    LightCurve curve("", {});
    builtInCurve(kCurve, curve);
    const ReplayPlan plan{curve, 0, kSecondsPerDay};
    int switches = 0;
    double dayMicros = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ReplayResult result = replayDay({{run.controller(), kCameraChannel}}, plan);
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        if (!result.completed) {
            state.SkipWithError("a worker did not end its cycle");
            return;
        }
        dayMicros += spent.count();
        switches = result.switches;
    }
    const double perSecond = dayMicros / static_cast<double>(state.iterations()) / kSecondsPerDay;
    state.counters[kSimulatedSecondCounter] = perSecond;
    state.counters[kFloorCounter] = floorMicros;
    state.counters[kRatioCounter] = perSecond / floorMicros;
    state.counters["switches"] = switches;
}

} // namespace

BENCHMARK(BM_ReplayDay)->Name("replay/day/storm")->Iterations(kReplayIterations)->UseRealTime()->Unit(benchmark::kMillisecond);
