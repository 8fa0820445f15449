// The apply figure: setParameters of a whole reference scheme whose every value differs, through
// the simulated processor at the default debug level, beside the same layer calls and
// notifications made straight, the control-file checks of its messages and its newline.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "FigureSummary.h"
#include "FigureTimer.h"
#include "FloorWork.h"
#include "MessageCount.h"
#include "RunningController.h"

namespace {

constexpr int kReferenceScheme = 0;
// A control file that sets the default level and leaves assertions off.
constexpr char kDefaultLevelSign[] = "1\n0\n";

// A copy: the text form takes a modifiable array.
std::string pairText(std::vector<KeyVal> records)
{
    std::string text;
    keyval_st2str(text, records.data(), static_cast<u32>(records.size()));
    return text;
}

// The scheme with every value changed, so that applying it after the scheme sends every record.
std::vector<KeyVal> changedValues(std::vector<KeyVal> records)
{
    for (KeyVal& kv : records)
        ++kv.value;
    return records;
}

void clearLogs(RunningController& run)
{
    simisp::clearCalls();
    run.video().clear();
}

void BM_Apply(benchmark::State& state, const char* controlFile)
{
    RunningController run;
    run.start();
    run.stopWorker();
    const std::vector<KeyVal> scheme = run.scheme(kReferenceScheme);
    const std::string texts[] = {pairText(changedValues(scheme)), pairText(scheme)};
    size_t next = 0;
    ISensorController& controller = run.controller();
    const auto apply = [&] {
        controller.setParameters(texts[next], true);
        next = 1 - next;
    };

    // What one apply sends, and how many messages it checks the control file for.
    clearLogs(run);
    const int messages = messagesOf(run.root(), apply);
    const std::vector<simisp::Call> calls = simisp::calls();
    const std::vector<Notification> notes = run.video().notifications();
    if (controlFile)
        run.root().setDebugSign(controlFile);
    const auto floor = [&] {
        floorwork::replayCalls(calls);
        floorwork::replayNotifications(run.video(), notes);
        floorwork::checkControlFile(messages);
        floorwork::writeNewline();
    };

    FigureTimer timer;
    for (auto _ : state) {
        timer.measure(state, apply, floor);
        clearLogs(run);
    }
    timer.report(state);
    state.counters["records"] = static_cast<double>(scheme.size());
    state.counters[kCallsCounter] = static_cast<double>(calls.size());
    state.counters[kMessagesCounter] = messages;
}

} // namespace

// The default level without a control file (as shipped), and with one that holds it.
BENCHMARK_CAPTURE(BM_Apply, no_control_file, nullptr)
    ->Name("apply/Style.xml")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Apply, control_file, kDefaultLevelSign)
    ->Name("apply/Style.xml/control_file_1")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
