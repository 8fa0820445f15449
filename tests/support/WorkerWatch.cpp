// Watching the worker thread through the simulated processor's calls.
#include "WorkerWatch.h"

#include "GavrelTime.h"
#include "ISensorController.h"
#include "SimIsp.h"

namespace {

// Sorts the simulated processor's calls by a per-thread flag, so only calls from threads that
// never marked themselves count as the worker's. A host thread must therefore mark itself before
// its first call. The observers capture the shared record, not the watch, and one may run on the
// worker while the test thread waits.
thread_local bool t_bHostThread = false;

} // namespace

void markHostThread() { t_bHostThread = true; }

bool onHostThread() { return t_bHostThread; }

SwitchWatch::SwitchWatch() : m_pState(std::make_shared<State>())
{
    simisp::setObserver([state = m_pState](const simisp::Call& call) {
        if (call.opt == IA_CMD_OPT_SET && !onHostThread())
            state->called();
    });
}

SwitchWatch::~SwitchWatch() { simisp::setObserver(nullptr); }

void SwitchWatch::arm()
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->bArmed = true;
    m_pState->bSeen = false;
}

bool SwitchWatch::waitForSwitch(std::chrono::seconds timeout, Seen& seen)
{
    std::unique_lock<std::mutex> lock(m_pState->mutex);
    // The predicate also covers a switch that came between arm() and this wait, which then returns
    // at once.
    if (!m_pState->cond.wait_for(lock, timeout, [this] { return m_pState->bSeen; }))
        return false;
    seen = m_pState->seen;
    return true;
}

void SwitchWatch::State::called()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!bArmed)
        return;
    // Disarming after the first call keeps later calls of the same switch from overwriting it.
    seen = {std::chrono::steady_clock::now(), GavrelTime::waitCount()};
    bArmed = false;
    bSeen = true;
    cond.notify_all();
}

DayNightQueryCount::DayNightQueryCount() : m_pCount(std::make_shared<std::atomic<long>>(0))
{
    simisp::setObserver([count = m_pCount](const simisp::Call& call) {
        if (call.cmd == IA_CMD_DN_STATE && call.opt == IA_CMD_OPT_GET && !onHostThread())
            ++*count;
    });
}

DayNightQueryCount::~DayNightQueryCount() { simisp::setObserver(nullptr); }
