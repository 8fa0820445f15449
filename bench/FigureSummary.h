// The figures' targets and the summary printed after the run: each figure's median beside its
// floor, the ratio, the target and whether the figure meets it.
#pragma once

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Counters that the benchmarks set and the summary reads.
constexpr char kFloorCounter[] = "floor_us";   // the floor's time per iteration
constexpr char kRatioCounter[] = "ratio";      // figure time / floor time
constexpr char kCallsCounter[] = "calls";      // processor calls of one operation
constexpr char kExpectedCallsCounter[] = "k";  // the calls the operation must make
constexpr char kMessagesCounter[] = "messages"; // diagnostics messages of one operation
constexpr char kCycleCpuCounter[] = "own_cpu_us"; // CPU per cycle measured on another thread, beyond its wait
constexpr char kWholeCycleCounter[] = "cycle_cpu_us"; // the same cycle's whole CPU, its wait included
constexpr char kSimulatedSecondCounter[] = "sim_s_us"; // a replay's wall time per simulated second
constexpr char kBytesPrefix[] = "B_";          // heap figures, in bytes
constexpr char kHeldBytesCounter[] = "B_held";  // heap held after the operation
constexpr char kPeakBytesCounter[] = "B_peak";  // highest heap during the operation

constexpr double kMicrosPerSecond = 1e6;

// The console table of Google Benchmark, then the summary of every figure.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;
    // Whether every figure ran without error.
    bool allRan() const;

private:
    std::vector<Run> m_runs; // the median of each benchmark (or its only run)
};
