// Host thread class: the worker loop, its stop request and the interruptible sleep.
#include "GThread.h"

#include <chrono>
#include <cstdio>
#include <pthread.h>
#include <system_error>

#include "SimulatedClock.h"

namespace {

constexpr size_t kMaxThreadNameChars = 15; // the kernel keeps 16 bytes with the terminator

// The GThread whose worker is the calling thread, so that a wait can be cut short by its stop.
thread_local GThread* t_pCurrentThread = nullptr;

void callIfSet(const function<int>& fn)
{
    if (fn)
        fn();
}

} // namespace

GThread::GThread(const function<int>& body, const char* name, const function<int>& onStart,
                 const function<int>& onStop)
    : m_body(body), m_onStart(onStart), m_onStop(onStop), m_strName(name ? name : "")
{
    // An empty body could only fail later on the worker thread, where nobody can catch it.
    if (!m_body)
        throw GVRuntimeError("SafePointer Report: empty thread body");
}

GThread::~GThread() { stop(); }

bool GThread::start()
{
    if (m_bRunning.load())
        return false;
    if (m_thread.joinable())
        m_thread.join(); // a worker whose body failed has ended but was never joined
    m_bStopRequested = false;
    m_bRunning = true;
    try {
        m_thread = std::thread(&GThread::run, this);
    } catch (const std::system_error&) {
        m_bRunning = false;
        return false;
    }
    return true;
}

bool GThread::stop()
{
    {
        // Set under the wait mutex so a worker about to wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_bStopRequested = true;
    }
    m_waitCond.notify_all();
    SimulatedClock::wakeWaits();
    if (!m_thread.joinable())
        return true;
    // Called from the body itself: the loop ends when the body returns; the next start or the
    // destructor joins.
    if (m_thread.get_id() == std::this_thread::get_id())
        return true;
    m_thread.join();
    return true;
}

void GThread::sleepInterruptibly(long long microseconds)
{
    if (microseconds <= 0)
        return;
    const std::chrono::microseconds span(microseconds);
    GThread* self = t_pCurrentThread;
    if (!self) {
        std::this_thread::sleep_for(span);
        return;
    }
    std::unique_lock<std::mutex> lock(self->m_waitMutex);
    self->m_waitCond.wait_for(lock, span, [self] { return self->m_bStopRequested.load(); });
}

bool GThread::onWorkerThread() { return t_pCurrentThread != nullptr; }

bool GThread::stopRequestedHere() { return t_pCurrentThread != nullptr && t_pCurrentThread->m_bStopRequested.load(); }

void GThread::run()
{
    t_pCurrentThread = this;
    pthread_setname_np(pthread_self(), m_strName.substr(0, kMaxThreadNameChars).c_str());
    try {
        callIfSet(m_onStart);
        while (!m_bStopRequested.load())
            m_body();
        callIfSet(m_onStop);
    } catch (const std::exception& error) {
        // An exception must not leave the worker thread (that would end the process).
        std::fprintf(stderr, "GThread %s: %s\n", m_strName.c_str(), error.what());
    }
    t_pCurrentThread = nullptr;
    m_bRunning = false;
}
