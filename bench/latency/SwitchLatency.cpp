// The switching latency with real one-second waits: the time from the simulated processor's
// day/night change to the switch's first value set, under 0, 1 and 8 busy host threads.
// Prints the median and the maximum of every row. Runs for a few minutes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include "GavrelTime.h"
#include "HostLoad.h"
#include "RunningController.h"
#include "WorkerWatch.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChannel = 0;
constexpr int kRuleByDayNight = 2;
constexpr int kNightScheme = 1;
constexpr int kDayContrast = 40;
constexpr int kNightContrast = 41;
constexpr int kHostThreadRows[] = {0, 1, 8};
constexpr int kDefaultChanges = 24;
// A switch that has not come by then counts as not come; the row stops after a few of them.
constexpr auto kGiveUp = std::chrono::seconds(20);
constexpr int kGiveUpRows = 3;
// Changes land at every phase of the worker's cycle: a pause of up to one cycle before each.
constexpr int kMaxPauseMs = 1000;
constexpr unsigned kSeed = 14;

// Day and night schemes saved with different contrasts, so every switch sets a value.
bool prepare(ISensorController& c)
{
    const int contrast[] = {kDayContrast, kNightContrast};
    for (int s = 0; s <= kNightScheme; ++s) {
        if (!c.setParamScheme(s) || c.setParameter(KEY_CONTRAST, contrast[s], true) != SNS_SUCCESS ||
            c.flush() != SNS_SUCCESS)
            return false;
    }
    return c.setParamScheme(0) && c.setParameter(KEY_SCHEME_MODE, kRuleByDayNight, true) == SNS_SUCCESS &&
           c.flush() == SNS_SUCCESS;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The library's own debug output goes to standard output; the figures go to a copy of it.
FILE* figuresStream()
{
    std::fflush(stdout);
    FILE* figures = fdopen(dup(STDOUT_FILENO), "w");
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return nullptr;
    return figures;
}

bool measureRow(FILE* out, int hostThreads, int changes, std::mt19937& random)
{
    RunningController run;
    simisp::setDayNight(kChannel, 0);
    run.start();
    if (!prepare(run.controller())) {
        std::fprintf(stderr, "could not prepare the schemes\n");
        return false;
    }
    GavrelTime::setInstant(false);
    SwitchWatch watch;
    HostLoad load(run.controller(), hostThreads);
    std::uniform_int_distribution<int> pause(0, kMaxPauseMs);
    std::vector<double> latencies;
    int missed = 0;
    for (int change = 1; change <= changes && missed < kGiveUpRows; ++change) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        watch.arm();
        const Clock::time_point before = Clock::now();
        simisp::setDayNight(kChannel, change % 2);
        SwitchWatch::Seen seen{};
        if (!watch.waitForSwitch(kGiveUp, seen)) {
            ++missed;
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(seen.at - before).count());
        // The switch has ended once the scheme can be read (it holds the lock throughout).
        while (run.curScheme() != change % 2)
            std::this_thread::yield();
    }
    const long operations = load.operations();
    if (latencies.empty()) {
        std::fprintf(out, "%d host threads: no switch within %lld s in %d changes (%ld host operations)\n", hostThreads,
                    static_cast<long long>(kGiveUp.count()), missed, operations);
        return true;
    }
    std::fprintf(out, "%d host threads: %zu changes, median %.0f ms, max %.0f ms, %d not within %lld s "
                "(%ld host operations)\n",
                hostThreads, latencies.size(), median(latencies),
                *std::max_element(latencies.begin(), latencies.end()), missed,
                static_cast<long long>(kGiveUp.count()), operations);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int changes = argc > 1 ? std::atoi(argv[1]) : kDefaultChanges;
    if (changes <= 0) {
        std::fprintf(stderr, "usage: %s [changes per row]\n", argv[0]);
        return 2;
    }
    FILE* out = figuresStream();
    if (out == nullptr) {
        std::perror("standard output");
        return 1;
    }
    std::mt19937 random(kSeed);
    for (int threads : kHostThreadRows) {
        if (!measureRow(out, threads, changes, random))
            return 1;
        std::fflush(out);
    }
    return 0;
}
