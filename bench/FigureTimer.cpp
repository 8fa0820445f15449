// The counters of a figure measured beside its floor.
#include "FigureTimer.h"

#include "FigureSummary.h"

void FigureTimer::report(benchmark::State& state) const
{
    if (m_nCount == 0 || m_dFloorSeconds <= 0)
        return;
    state.counters[kFloorCounter] = m_dFloorSeconds / static_cast<double>(m_nCount) * kMicrosPerSecond;
    state.counters[kRatioCounter] = m_dFigureSeconds / m_dFloorSeconds;
}
