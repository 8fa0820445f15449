// Host threads that call the controller's locked operations back to back, for the worker's
// latency test and its measurement.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "ISensorController.h"

class HostLoad {
public:
    // Starts the threads, marked as host threads (WorkerWatch.h); they run until the object is
    // destroyed.
    HostLoad(ISensorController& controller, int threads);
    ~HostLoad();
    HostLoad(const HostLoad&) = delete;
    HostLoad& operator=(const HostLoad&) = delete;

    long operations() const { return m_nOperations.load(); }

private:
    void run(ISensorController& controller, int thread);

    std::atomic<bool> m_bStop{false};
    std::atomic<long> m_nOperations{0};
    std::vector<std::thread> m_threads;
};
