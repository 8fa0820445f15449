// Times a figure's operation beside its floor's in the same benchmark loop, alternately, so
// that drift of the machine's speed reaches both the same way.
#pragma once

#include <chrono>
#include <cstdint>

#include <benchmark/benchmark.h>

class FigureTimer {
public:
    // Runs the figure and the floor once each, in the order floorGoesFirst gives, and books both.
    template <typename Figure, typename Floor> void measure(benchmark::State& state, Figure&& figure, Floor&& floor)
    {
        double figureSeconds = 0;
        double floorSeconds = 0;
        if (floorGoesFirst()) {
            floorSeconds = timed(floor);
            figureSeconds = timed(figure);
        } else {
            figureSeconds = timed(figure);
            floorSeconds = timed(floor);
        }
        book(state, figureSeconds, floorSeconds);
    }

    // Whether the floor runs first in this iteration; the answer alternates from call to call.
    bool floorGoesFirst();
    // Books one iteration; the benchmark's own time (manual time) is the figure's.
    void book(benchmark::State& state, double figureSeconds, double floorSeconds);
    // The floor's time per iteration and the ratio of the two sums, as the run's counters.
    void report(benchmark::State& state) const;

    template <typename Op> static double timed(Op&& op)
    {
        const auto start = std::chrono::steady_clock::now();
        op();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    double m_dFigureSeconds = 0;
    double m_dFloorSeconds = 0;
    int64_t m_nCount = 0;
    bool m_bFloorFirst = true;
};
