// The switch figure: switch_to between two schemes that differ in k of their records. Each
// switch must make exactly k processor calls. Its floor is the k calls made straight plus the
// control-file checks of its messages: the switch writes one (suppressed) debug message for
// every record it skips, so the scheme size is part of the mandated cost.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "FigureSummary.h"
#include "FigureTimer.h"
#include "FloorWork.h"
#include "ManualController.h"
#include "MessageCount.h"
#include "RunningController.h"

namespace {

constexpr int kSchemeA = 0;
constexpr int kSchemeB = 1;

// The reference rows: k records differ; kEveryPlainRecord stands for all plain records.
constexpr size_t kEveryPlainRecord = 0;
struct SwitchRow {
    const char* name;
    size_t k;
};
constexpr SwitchRow kReferenceRows[] = {
    {"switch/reference/k:1", 1},
    {"switch/reference/k:10", 10},
    {"switch/reference/k:all", kEveryPlainRecord},
};

// The scheme sizes of the scaling rows, all switching one record.
constexpr int kScalingSizes[] = {8, 16, 32, 64};
constexpr size_t kScalingK = 1;

// The table's plain rows (the key is its own command through the plain gateway), in table order.
std::vector<KeyVal> plainTableRecords(size_t count)
{
    u32 rows = 0;
    const keycmd* table = sensorKeyCmdRows(&rows);
    std::vector<KeyVal> records;
    for (u32 i = 0; i < rows && records.size() < count; ++i) {
        if (table[i].func == &ISensorController::doIaCmd && table[i].ia_cmd == table[i].key)
            records.push_back({table[i].key, 0});
    }
    return records;
}

// Times switches back and forth between schemes A and B, which differ in k records, and fails
// the run when a switch makes any other number of processor calls.
void runSwitches(benchmark::State& state, ISensorController& controller, const DeviceRoot& root, size_t k,
                 size_t schemeSize)
{
    controller.switch_to(kSchemeA, true);
    int target = kSchemeB;
    const auto figure = [&] {
        controller.switch_to(target, false);
        target = target == kSchemeA ? kSchemeB : kSchemeA;
    };
    simisp::clearCalls();
    const int messages = messagesOf(root, figure);
    const std::vector<simisp::Call> calls = simisp::calls();
    const auto floor = [&] {
        floorwork::replayCalls(calls);
        floorwork::checkControlFile(messages);
        floorwork::writeNewline();
    };
    FigureTimer timer;
    for (auto _ : state) {
        simisp::clearCalls();
        timer.measure(state, figure, floor);
        // The layer logged the switch's calls and the floor's replay of the measured ones.
        const size_t made = simisp::calls().size() - calls.size();
        if (calls.size() != k || made != k) {
            state.SkipWithError(("a switch made " + std::to_string(made) + " processor calls, not k").c_str());
            break;
        }
    }
    timer.report(state);
    state.counters[kCallsCounter] = static_cast<double>(calls.size());
    state.counters[kExpectedCallsCounter] = static_cast<double>(k);
    state.counters[kMessagesCounter] = messages;
    state.counters["records"] = static_cast<double>(schemeSize);
}

// The reference controller; scheme B differs from A in the first k plain records.
void BM_SwitchReference(benchmark::State& state, size_t rowK)
{
    RunningController run;
    run.start();
    run.stopWorker();
    const std::vector<KeyVal> plain = run.plainRecords(kSchemeA);
    const size_t k = rowK == kEveryPlainRecord ? plain.size() : rowK;
    for (size_t i = 0; i < k && i < plain.size(); ++i)
        run.setValue(kSchemeB, plain[i].key, plain[i].value + 1);
    runSwitches(state, run.controller(), run.root(), k, run.scheme(kSchemeA).size());
}

// Hand-made schemes of plain records only, so that only the scheme size changes at k = 1.
void BM_SwitchScaling(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    ManualController manual(plainTableRecords(size));
    manual.setValue(kSchemeB, manual.scheme(kSchemeA).front().key, 1);
    runSwitches(state, manual.controller(), manual.root(), kScalingK, size);
}

const bool kRegistered = [] {
    for (const SwitchRow& row : kReferenceRows)
        benchmark::RegisterBenchmark(row.name, BM_SwitchReference, row.k)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    benchmark::internal::Benchmark* scaling = benchmark::RegisterBenchmark("switch/scheme_size", BM_SwitchScaling);
    for (int size : kScalingSizes)
        scaling->Arg(size);
    scaling->UseManualTime()->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
