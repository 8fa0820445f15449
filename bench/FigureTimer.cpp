// The bookkeeping of a figure measured beside its floor.
#include "FigureTimer.h"

#include "FigureSummary.h"

// The flag starts true and is flipped before it is returned, so the first iteration runs the
// figure first and the second the floor.
bool FigureTimer::floorGoesFirst()
{
    m_bFloorFirst = !m_bFloorFirst;
    return m_bFloorFirst;
}

void FigureTimer::book(benchmark::State& state, double figureSeconds, double floorSeconds)
{
    state.SetIterationTime(figureSeconds);
    m_dFigureSeconds += figureSeconds;
    m_dFloorSeconds += floorSeconds;
    ++m_nCount;
}

void FigureTimer::report(benchmark::State& state) const
{
    // Without a positive floor sum no ratio exists; both counters stay unset, and the summary
    // prints a dash.
    if (m_nCount == 0 || m_dFloorSeconds <= 0)
        return;
    state.counters[kFloorCounter] = m_dFloorSeconds / static_cast<double>(m_nCount) * kMicrosPerSecond;
    state.counters[kRatioCounter] = m_dFigureSeconds / m_dFloorSeconds;
}
