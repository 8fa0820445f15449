// Fair entry to the controller's lock: host operations step aside for one worker cycle.
#include "LockTurnstile.h"

// Hosts and the worker meet through counts and flags under one mutex. A host is counted in before
// it takes the controller's lock and counted out after releasing it. The worker raises
// m_bWorkerWaiting to hold new hosts, waits for those inside to leave, and lowers it when its turn
// ends. While closed, the worker gets no turn but hosts still enter.
void LockTurnstile::open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bOpen = true;
}

void LockTurnstile::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = false;
    }
    m_workerCond.notify_all();
}

void LockTurnstile::enterHost()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bWorkerWaiting) {
        const uint64_t nTurn = m_nWorkerTurns;
        ++m_nHostsHeld;
        m_hostCond.wait(lock, [&] { return !m_bWorkerWaiting || m_nWorkerTurns != nTurn; });
        --m_nHostsHeld;
        // The count below rises under the same mutex hold, so a worker woken here already finds
        // this host inside.
        if (m_nHostsHeld == 0)
            m_workerCond.notify_all();
    }
    ++m_nHostsInside;
}

void LockTurnstile::leaveHost()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_nHostsInside;
    if (m_nHostsInside == 0 && m_bWorkerWaiting)
        m_workerCond.notify_all();
}

bool LockTurnstile::beginWorkerTurn()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The hosts held back by the last turn go first, so none is held for more than one turn.
    m_workerCond.wait(lock, [&] { return !m_bOpen || m_nHostsHeld == 0; });
    if (!m_bOpen)
        return false;
    m_bWorkerWaiting = true;
    m_workerCond.wait(lock, [&] { return !m_bOpen || m_nHostsInside == 0; });
    if (m_bOpen)
        return true;
    // endWorkerTurn locks this mutex again, which would deadlock if still held. Without that call
    // held hosts would stay blocked, since ~WorkerTurn skips it after false.
    lock.unlock();
    endWorkerTurn();
    return false;
}

void LockTurnstile::endWorkerTurn()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bWorkerWaiting = false;
        ++m_nWorkerTurns;
    }
    m_hostCond.notify_all();
}

// Entering first means the worker also waits for hosts still queuing for the mutex.
LockTurnstile::HostTurn::HostTurn(LockTurnstile& turnstile, GVMutex& mutex, const char* file, int line)
    : m_entry(turnstile), m_lock(mutex, file, line)
{
}

LockTurnstile::HostTurn::Entry::Entry(LockTurnstile& turnstile) : m_turnstile(turnstile) { m_turnstile.enterHost(); }

LockTurnstile::HostTurn::Entry::~Entry() { m_turnstile.leaveHost(); }

LockTurnstile::WorkerTurn::WorkerTurn(LockTurnstile& turnstile)
    : m_turnstile(turnstile), m_bHolding(turnstile.beginWorkerTurn())
{
}

LockTurnstile::WorkerTurn::~WorkerTurn()
{
    if (m_bHolding)
        m_turnstile.endWorkerTurn();
}
