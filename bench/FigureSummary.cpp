// The targets of the figures, and the summary table that judges each median against its target.
#include "FigureSummary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class TargetKind {
    FloorRatio,    // figure time at most limit x the floor measured beside it
    CallsEqualK,   // exactly k processor calls; the time is shown for its growth with k
    CpuMicros,     // CPU time per operation below limit microseconds
    WallMillis,    // wall time per operation below limit milliseconds
    Reported,      // bytes, reported with what takes them
};

struct FigureTarget {
    const char* figure; // the benchmark name up to its first '/'
    const char* variant; // its last part, or nullptr for any; the first matching row counts
    TargetKind kind;
    double limit;
    const char* text;
};

constexpr FigureTarget kFigureTargets[] = {
    {"apply", "control_file_1", TargetKind::FloorRatio, 1.2, "<= 1.2 x floor"},
    {"apply", nullptr, TargetKind::FloorRatio, 1.5, "<= 1.5 x floor"},
    {"switch", nullptr, TargetKind::CallsEqualK, 0, "calls == k"},
    {"ui_document", nullptr, TargetKind::FloorRatio, 1.5, "<= 1.5 x floor"},
    {"start", nullptr, TargetKind::FloorRatio, 1.5, "<= 1.5 x floor"},
    {"save", nullptr, TargetKind::FloorRatio, 1.5, "<= 1.5 x floor"},
    {"idle", nullptr, TargetKind::CpuMicros, 20, "< 20 us CPU"},
    {"stop", nullptr, TargetKind::WallMillis, 50, "< 50 ms wall"},
    {"memory", nullptr, TargetKind::Reported, 0, "reported"},
    {"preview", nullptr, TargetKind::FloorRatio, 2.0, "<= 2 x floor"},
    {"measure_route", nullptr, TargetKind::WallMillis, 1, "< 1 ms wall"},
    {"replay", nullptr, TargetKind::WallMillis, 10000, "< 10 s wall a day"},
};

constexpr double kMicrosPerMilli = 1e3;
constexpr double kAbsent = -1; // what counter() gives for a counter the run does not have
constexpr char kMedian[] = "median";
constexpr char kNone[] = "-";
constexpr size_t kCellSize = 64;

// Google Benchmark's run options that it appends to a name ("/iterations:30", "/manual_time").
constexpr const char* kRunOptionPrefixes[] = {"iterations:", "repeats:", "manual_time", "real_time"};

// The figure's name without the run options.
std::string figureName(const std::string& runName)
{
    std::string name;
    size_t start = 0;
    while (start <= runName.size()) {
        const size_t slash = std::min(runName.find('/', start), runName.size());
        const std::string part = runName.substr(start, slash - start);
        bool option = false;
        for (const char* prefix : kRunOptionPrefixes)
            option = option || part.rfind(prefix, 0) == 0;
        if (!option)
            name += (name.empty() ? "" : "/") + part;
        start = slash + 1;
    }
    return name;
}

const FigureTarget* targetOf(const std::string& name)
{
    const std::string figure = name.substr(0, name.find('/'));
    const std::string variant = name.substr(name.rfind('/') + 1);
    for (const FigureTarget& target : kFigureTargets) {
        if (figure == target.figure && (!target.variant || variant == target.variant))
            return &target;
    }
    return nullptr;
}

double counter(const benchmark::BenchmarkReporter::Run& run, const char* name, double fallback = kAbsent)
{
    const auto found = run.counters.find(name);
    return found == run.counters.end() ? fallback : found->second.value;
}

double toMicros(double value, benchmark::TimeUnit unit)
{
    return value / benchmark::GetTimeUnitMultiplier(unit) * kMicrosPerSecond;
}

std::string cell(const char* format, double value)
{
    char text[kCellSize] = {0};
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// The measured value, its text and whether it meets the target.
struct Judgement {
    std::string measured;
    bool met;
};

// The figure's place in the target table, so the summary follows the table's order.
size_t orderOf(const benchmark::BenchmarkReporter::Run& run)
{
    const FigureTarget* target = targetOf(figureName(run.run_name.str()));
    return target ? static_cast<size_t>(target - kFigureTargets) : std::size(kFigureTargets);
}

Judgement judge(const benchmark::BenchmarkReporter::Run& run, const FigureTarget& target)
{
    const double realMicros = toMicros(run.GetAdjustedRealTime(), run.time_unit);
    // A figure measured on another thread than the benchmark's gives its CPU as a counter.
    const double cpuMicros = counter(run, kCycleCpuCounter, toMicros(run.GetAdjustedCPUTime(), run.time_unit));
    const double ratio = counter(run, kRatioCounter);
    const double k = counter(run, kExpectedCallsCounter);
    switch (target.kind) {
    case TargetKind::FloorRatio:
        return {cell("%.1f us", realMicros), ratio > 0 && ratio <= target.limit};
    case TargetKind::CallsEqualK:
        return {cell("%.1f us", realMicros), k >= 0 && counter(run, kCallsCounter) == k};
    case TargetKind::CpuMicros:
        return {cell("%.2f us cpu", cpuMicros), cpuMicros < target.limit};
    case TargetKind::WallMillis:
        return {cell("%.3f ms wall", realMicros / kMicrosPerMilli), realMicros / kMicrosPerMilli < target.limit};
    case TargetKind::Reported:
        return {cell("%.0f B", counter(run, kHeldBytesCounter, counter(run, kPeakBytesCounter, 0))), true};
    }
    return {kNone, false};
}

std::string floorCell(const benchmark::BenchmarkReporter::Run& run)
{
    const double floor = counter(run, kFloorCounter);
    return floor >= 0 ? cell("%.1f us", floor) : kNone;
}

std::string ratioCell(const benchmark::BenchmarkReporter::Run& run)
{
    const double ratio = counter(run, kRatioCounter);
    return ratio >= 0 ? cell("%.2f", ratio) : kNone;
}

// The call count beside k, the message count, and every byte counter.
std::string detailCell(const benchmark::BenchmarkReporter::Run& run)
{
    const struct {
        const char* counter;
        const char* format;
    } shown[] = {
        {kCallsCounter, "calls %.0f"},
        {kExpectedCallsCounter, "k %.0f"},
        {kMessagesCounter, "messages %.0f"},
        {kWholeCycleCounter, "whole cycle %.2f us cpu"},
        {kSimulatedSecondCounter, "%.2f us per simulated second"},
    };
    std::vector<std::string> parts;
    for (const auto& item : shown) {
        if (counter(run, item.counter) >= 0)
            parts.push_back(cell(item.format, counter(run, item.counter)));
    }
    for (const auto& entry : run.counters) {
        if (entry.first.rfind(kBytesPrefix, 0) == 0)
            parts.push_back(entry.first.substr(std::strlen(kBytesPrefix)) + cell(" %.0f", entry.second.value));
    }
    std::string detail;
    for (const std::string& part : parts)
        detail += (detail.empty() ? "" : " ") + part;
    return detail;
}

void printRow(std::ostream& out, const std::string& name, const std::string& measured, const std::string& floor,
              const std::string& ratio, const char* target, const char* verdict, const std::string& detail)
{
    char line[4 * kCellSize] = {0};
    std::snprintf(line, sizeof(line), "%-32s %15s %12s %6s  %-15s %-7s ", name.c_str(), measured.c_str(), floor.c_str(),
                  ratio.c_str(), target, verdict);
    out << line << detail << "\n";
}

} // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == kMedian;
        const bool only = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (median || only || run.error_occurred)
            m_runs.push_back(run);
    }
}

void SummaryReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nSummary (medians; figure and floor measured alternately in the same loop)\n";
    printRow(out, "figure", "measured", "floor", "ratio", "target", "verdict", "detail");
    std::stable_sort(m_runs.begin(), m_runs.end(),
                     [](const Run& a, const Run& b) { return orderOf(a) < orderOf(b); });
    int met = 0;
    int judged = 0;
    for (const Run& run : m_runs) {
        const std::string name = figureName(run.run_name.str());
        const FigureTarget* target = targetOf(name);
        if (run.error_occurred) {
            printRow(out, name, kNone, kNone, kNone, target ? target->text : kNone, "ERROR", run.error_message);
            ++judged;
            continue;
        }
        if (!target) {
            printRow(out, name, kNone, kNone, kNone, kNone, "?", "no target for this figure");
            continue;
        }
        const Judgement judgement = judge(run, *target);
        ++judged;
        met += judgement.met ? 1 : 0;
        printRow(out, name, judgement.measured, floorCell(run), ratioCell(run), target->text,
                 judgement.met ? "ok" : "MISS", detailCell(run));
    }
    out << met << " of " << judged << " figures meet their targets\n";
    out.flush();
}

bool SummaryReporter::allRan() const
{
    for (const Run& run : m_runs) {
        if (run.error_occurred)
            return false;
    }
    return true;
}
