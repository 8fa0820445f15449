// The idle figure: the CPU time of one worker cycle with no scheme rule in force, and with the
// time rule in force while the current scheme's window holds. Two measurements: the cycle's own
// work called on the benchmark thread (an instant wait stands for the one-second pause), and the
// running worker thread's CPU per cycle, its timed wait and wake-up included, beside a plain
// thread that only makes the same timed waits.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "FigureSummary.h"
#include "GavrelTime.h"
#include "RunningController.h"

namespace {

constexpr int kNoRule = 0;       // KEY_SCHEME_MODE: fixed scheme
constexpr int kTimeRule = 1;     // KEY_SCHEME_MODE: by time of day
constexpr int kPinnedHour = 12;  // inside the reference schemes' window 00:00 to 24:00
constexpr int kPinnedMinute = 0;
constexpr char kWorkerName[] = "SensorThread";
constexpr char kTaskDir[] = "/proc/self/task";
// How long the worker's cycles (1 ms waits while waits are instant) are watched per iteration.
constexpr std::chrono::milliseconds kObservation(200);
// The worker's wait while waits are instant.
constexpr std::chrono::milliseconds kInstantWorkerWait(1);
constexpr int kWorkerIterations = 5;
constexpr double kNanosPerMicro = 1e3;
constexpr double kNanosPerSecond = 1e9;

uint64_t threadCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * static_cast<uint64_t>(kNanosPerSecond) +
           static_cast<uint64_t>(now.tv_nsec);
}

// The floor of a worker cycle: a thread that only makes the worker's timed wait, again and
// again, until it is stopped; it books its own CPU time and its waits.
class WaitingThread {
public:
    WaitingThread() : m_thread([this] { run(); }) {}
    ~WaitingThread() { stop(); }
    WaitingThread(const WaitingThread&) = delete;
    WaitingThread& operator=(const WaitingThread&) = delete;

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_cond.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    // After stop: the CPU time and the number of waits.
    uint64_t cpuNanos() const { return m_nCpuNanos; }
    uint64_t waits() const { return m_nWaits; }

private:
    void run()
    {
        const uint64_t start = threadCpuNanos();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_bStop) {
            m_cond.wait_for(lock, kInstantWorkerWait, [this] { return m_bStop; });
            ++m_nWaits;
        }
        m_nCpuNanos = threadCpuNanos() - start;
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bStop = false;
    uint64_t m_nCpuNanos = 0;
    uint64_t m_nWaits = 0;
    std::thread m_thread; // last: it starts running in the constructor
};

// A started controller whose scheme rule is the given one, at a pinned time of day.
void startWithRule(RunningController& run, int schemeMode)
{
    run.start();
    GVDeviceTime::pin(kPinnedHour, kPinnedMinute);
    run.controller().setParameter(KEY_SCHEME_MODE, schemeMode, true);
    simisp::clearCalls();
}

// An idle cycle switches nothing and sends nothing.
void checkIdle(benchmark::State& state, RunningController& run, int schemeBefore)
{
    if (run.curScheme() != schemeBefore || !simisp::calls().empty())
        state.SkipWithError("an idle cycle switched schemes or called the processor");
}

void BM_IdleCycle(benchmark::State& state, int schemeMode)
{
    RunningController run;
    startWithRule(run, schemeMode);
    run.stopWorker();
    const int schemeBefore = run.curScheme();
    ISensorController& controller = run.controller();
    for (auto _ : state)
        controller.sensorThread();
    checkIdle(state, run, schemeBefore);
}

// The thread id of the task with that name; empty when there is none.
std::string taskNamed(const std::string& name)
{
    DIR* dir = opendir(kTaskDir);
    std::string found;
    while (dir && found.empty()) {
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        std::string comm;
        std::ifstream(std::string(kTaskDir) + "/" + entry->d_name + "/comm") >> comm;
        if (comm == name)
            found = entry->d_name;
    }
    if (dir)
        closedir(dir);
    return found;
}

// The task's time on a CPU so far, in nanoseconds (the first field of its schedstat).
uint64_t taskCpuNanos(const std::string& tid)
{
    uint64_t nanos = 0;
    std::ifstream(std::string(kTaskDir) + "/" + tid + "/schedstat") >> nanos;
    return nanos;
}

void BM_IdleWorker(benchmark::State& state, int schemeMode)
{
    RunningController run;
    startWithRule(run, schemeMode);
    const int schemeBefore = run.curScheme();
    // The worker names itself once it runs.
    std::string tid;
    eventually([&] { return !(tid = taskNamed(kWorkerName)).empty(); });
    if (tid.empty()) {
        state.SkipWithError("no worker thread found");
        return;
    }
    uint64_t cpuNanos = 0;
    uint64_t cycles = 0;
    uint64_t floorNanos = 0;
    uint64_t floorWaits = 0;
    for (auto _ : state) {
        const uint64_t cpuBefore = taskCpuNanos(tid);
        const uint64_t waitsBefore = GavrelTime::waitCount();
        WaitingThread floor;
        std::this_thread::sleep_for(kObservation);
        floor.stop();
        cpuNanos += taskCpuNanos(tid) - cpuBefore;
        cycles += GavrelTime::waitCount() - waitsBefore;
        floorNanos += floor.cpuNanos();
        floorWaits += floor.waits();
    }
    checkIdle(state, run, schemeBefore);
    if (cycles == 0 || floorWaits == 0 || floorNanos == 0) {
        state.SkipWithError("no cycles were counted");
        return;
    }
    const double cycleMicros = static_cast<double>(cpuNanos) / static_cast<double>(cycles) / kNanosPerMicro;
    const double floorMicros = static_cast<double>(floorNanos) / static_cast<double>(floorWaits) / kNanosPerMicro;
    // The wait is the mandated pause; what the cycle costs beyond it is the controller's own.
    state.counters[kCycleCpuCounter] = cycleMicros - floorMicros;
    state.counters[kWholeCycleCounter] = cycleMicros;
    state.counters[kFloorCounter] = floorMicros;
    state.counters[kRatioCounter] = cycleMicros / floorMicros;
    state.counters["cycles"] = static_cast<double>(cycles);
}

} // namespace

BENCHMARK_CAPTURE(BM_IdleCycle, no_rule, kNoRule)->Name("idle/cycle/no_rule")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_IdleCycle, time_rule, kTimeRule)->Name("idle/cycle/time_rule")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_IdleWorker, no_rule, kNoRule)
    ->Name("idle/worker_thread/no_rule")
    ->Iterations(kWorkerIterations)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdleWorker, time_rule, kTimeRule)
    ->Name("idle/worker_thread/time_rule")
    ->Iterations(kWorkerIterations)
    ->Unit(benchmark::kMillisecond);
