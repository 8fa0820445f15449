// The stop figure: the wall time of uinit while the worker sits in its one-second wait.
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

#include "FigureTimer.h"
#include "GavrelTime.h"
#include "RunningController.h"

namespace {

// Each iteration starts a controller, so few are enough.
constexpr int kIterations = 20;
// Long enough for the worker to go from counting its wait to sleeping in it.
constexpr std::chrono::milliseconds kSettle(5);

void BM_Stop(benchmark::State& state)
{
    for (auto _ : state) {
        RunningController run;
        run.start(); // instant waits: init's inline cycle does not pause
        // From its next wait on, the worker pauses its full second.
        GavrelTime::setInstant(false);
        const uint64_t waits = GavrelTime::waitCount();
        if (!eventually([&] { return GavrelTime::waitCount() > waits; })) {
            state.SkipWithError("the worker never began its wait");
            break;
        }
        std::this_thread::sleep_for(kSettle);
        ISensorController& controller = run.controller();
        state.SetIterationTime(FigureTimer::timed([&] { controller.uinit(); }));
    }
}

} // namespace

BENCHMARK(BM_Stop)->Name("stop")->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
