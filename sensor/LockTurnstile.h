// Fair entry to the controller's lock: a worker cycle that waits is let in after the host
// operations already inside and before those that arrive later, and only for one cycle.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "GVMutex.h"

class LockTurnstile {
public:
    LockTurnstile() = default;
    LockTurnstile(const LockTurnstile&) = delete;
    LockTurnstile& operator=(const LockTurnstile&) = delete;

    // Open while the worker thread runs. Closing ends a worker's wait at once, so that stopping
    // the thread never waits for the lock's holder (resetParameters stops it while holding it).
    void open();
    void close();

    // A host operation's hold of the controller's lock: it steps aside while a worker cycle
    // waits for its turn, then takes the lock with the caller's file and line.
    class HostTurn {
    public:
        HostTurn(LockTurnstile& turnstile, GVMutex& mutex, const char* file, int line);
        HostTurn(const HostTurn&) = delete;
        HostTurn& operator=(const HostTurn&) = delete;

    private:
        struct Entry {
            explicit Entry(LockTurnstile& turnstile);
            ~Entry();
            LockTurnstile& m_turnstile;
        };
        Entry m_entry;            // left after the lock is released
        GVMutexManager m_lock;
    };

    // A worker cycle's turn: waits until the host operations inside have left, holding later
    // ones back until the turn ends. No wait while the turnstile is closed.
    class WorkerTurn {
    public:
        explicit WorkerTurn(LockTurnstile& turnstile);
        ~WorkerTurn();
        WorkerTurn(const WorkerTurn&) = delete;
        WorkerTurn& operator=(const WorkerTurn&) = delete;

    private:
        LockTurnstile& m_turnstile;
        bool m_bHolding;
    };

private:
    void enterHost();
    void leaveHost();
    // True when the worker holds the hosts back (end it with endWorkerTurn); false when closed.
    bool beginWorkerTurn();
    void endWorkerTurn();

    std::mutex m_mutex; // guards the counts below, never held while waiting for anything else
    std::condition_variable m_hostCond;
    std::condition_variable m_workerCond;
    bool m_bOpen = false;
    bool m_bWorkerWaiting = false;
    int m_nHostsInside = 0;      // past the turnstile, until they released the lock
    int m_nHostsHeld = 0;        // waiting for the worker's turn to end
    uint64_t m_nWorkerTurns = 0; // ended turns, so a held host waits for one turn only
};
