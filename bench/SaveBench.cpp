// The save figure: flush of the current scheme, beside writing the same bytes to the same file.
// Two floors: the replacement as flush makes it (synced, so it survives a power loss), and the
// bare write and rename, which shows what the syncs cost.
#include <string>

#include <benchmark/benchmark.h>

#include "FigureSummary.h"
#include "FigureTimer.h"
#include "FloorWork.h"
#include "MessageCount.h"
#include "RunningController.h"

namespace {

constexpr int kSavedScheme = 0;

using Replacement = void (*)(const std::string& path, const std::string& bytes);

void BM_Save(benchmark::State& state, Replacement replace)
{
    RunningController run;
    run.start();
    run.stopWorker();
    ISensorController& controller = run.controller();
    const std::string path = run.root().file(run.schemeFilePath(kSavedScheme));
    const std::string bytes = keyValBytes(run.scheme(kSavedScheme));
    const int messages = messagesOf(run.root(), [&] { controller.flush(); });
    const auto figure = [&] { controller.flush(); };
    const auto floor = [&] {
        replace(path, bytes);
        floorwork::checkControlFile(messages);
    };
    FigureTimer timer;
    for (auto _ : state)
        timer.measure(state, figure, floor);
    timer.report(state);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters[kMessagesCounter] = messages;
}

} // namespace

BENCHMARK_CAPTURE(BM_Save, synced_floor, floorwork::replaceFileDurably)
    ->Name("save/synced_floor")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Save, write_rename_floor, floorwork::replaceFile)
    ->Name("save/write_rename_floor")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
