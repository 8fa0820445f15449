// The idle figure: the CPU time of one worker cycle with no scheme rule in force, and with the
// time rule in force while the current scheme's window holds. Instant waits stand for the
// one-second pause, so the cycle's own work is what is timed.
#include <benchmark/benchmark.h>

#include "GavrelTime.h"
#include "RunningController.h"

namespace {

constexpr int kTimeRule = 1;     // KEY_SCHEME_MODE: by time of day
constexpr int kPinnedHour = 12;  // inside the reference schemes' window 00:00 to 24:00
constexpr int kPinnedMinute = 0;

void BM_Idle(benchmark::State& state, int schemeMode)
{
    RunningController run;
    run.start();
    run.stopWorker();
    GVDeviceTime::pin(kPinnedHour, kPinnedMinute);
    ISensorController& controller = run.controller();
    controller.setParameter(KEY_SCHEME_MODE, schemeMode, true);
    const int schemeBefore = run.curScheme();
    simisp::clearCalls();
    for (auto _ : state)
        controller.sensorThread();
    // An idle cycle switches nothing and sends nothing.
    if (run.curScheme() != schemeBefore || !simisp::calls().empty())
        state.SkipWithError("an idle cycle switched schemes or called the processor");
}

} // namespace

BENCHMARK_CAPTURE(BM_Idle, no_rule, 0)->Name("idle/no_rule")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Idle, time_rule, kTimeRule)->Name("idle/time_rule")->Unit(benchmark::kMicrosecond);
