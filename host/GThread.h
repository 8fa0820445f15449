/// \file
/// Host thread class: runs a body again and again on its own thread until stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

/// The framework's exception: thrown by function when it is built from or called without a callable.
class GVRuntimeError : public std::runtime_error {
public:
    /// The exception with its message.
    explicit GVRuntimeError(const std::string& what) : std::runtime_error(what) {}
};

/// Shared callable returning R, built from a plain function or an object and one of its members;
/// copies share the callable. The object is not owned: it must outlive every call.
template <typename R>
class function {
public:
    /// An empty callable; calling it throws GVRuntimeError.
    function() = default;
    /// The plain function fn; a null fn throws GVRuntimeError.
    explicit function(R (*fn)()) : m_call(fn ? std::make_shared<Plain>(fn) : nullptr)
    {
        if (!fn)
            throw GVRuntimeError("SafePointer Report: null function");
    }
    /// member called on obj; a null obj or member throws GVRuntimeError.
    template <typename T>
    function(T* obj, R (T::*member)())
    {
        if (!obj || !member)
            throw GVRuntimeError("SafePointer Report: null object or member function");
        m_call = std::make_shared<Member<T>>(obj, member);
    }

    /// Calls the callable and returns its result; an empty one throws GVRuntimeError.
    R operator()() const
    {
        if (!m_call)
            throw GVRuntimeError("SafePointer Report: empty callable called");
        return m_call->call();
    }
    /// Whether there is a callable.
    explicit operator bool() const { return m_call != nullptr; }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual R call() = 0;
    };
    struct Plain : Callable {
        explicit Plain(R (*fn)()) : m_fn(fn) {}
        R call() override { return m_fn(); }
        R (*m_fn)();
    };
    template <typename T>
    struct Member : Callable {
        Member(T* obj, R (T::*member)()) : m_obj(obj), m_member(member) {}
        R call() override { return (m_obj->*m_member)(); }
        T* m_obj;
        R (T::*m_member)();
    };

    std::shared_ptr<Callable> m_call;
};

/// A named thread that runs its body again and again from start to stop.
class GThread {
public:
    /// body runs repeatedly; onStart runs once on the new thread before it, onStop once after
    /// (empty onStart/onStop do nothing). An empty body throws GVRuntimeError ("SafePointer
    /// Report: ..."). An exception from them ends the thread's run and is written to stderr.
    /// The thread is not started.
    GThread(const function<int>& body, const char* name, const function<int>& onStart,
            const function<int>& onStop);
    /// Stops the thread (stop) if it runs.
    ~GThread();
    GThread(const GThread&) = delete;
    GThread& operator=(const GThread&) = delete;

    /// Starts the thread; a stopped thread may be started again. False when already running or
    /// the thread could not be created.
    bool start();
    /// Asks the body loop to end, wakes a GavrelTime::wait in progress and joins. True also when
    /// the thread was not running. Called from the body itself it only asks: the loop ends when
    /// the body returns.
    bool stop();
    /// Whether the thread runs (atomic).
    bool isRunning() const { return m_bRunning.load(); }
    /// The name given at construction.
    const std::string& name() const { return m_strName; }

    /// The do-nothing callable body for onStart and onStop; returns 0.
    static int emptyFun() { return 0; }

    /// Used by GavrelTime::wait: waits up to the given time on the calling thread, returning early
    /// when the calling thread is a GThread that is being stopped.
    static void sleepInterruptibly(long long microseconds);
    /// True on the thread of a running GThread (while its onStart, body or onStop runs).
    static bool onWorkerThread();
    /// True on the thread of a GThread that is being stopped.
    static bool stopRequestedHere();

private:
    void run();

    function<int> m_body;
    function<int> m_onStart;
    function<int> m_onStop;
    std::string m_strName;
    std::thread m_thread;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopRequested{false};
    std::mutex m_waitMutex;
    std::condition_variable m_waitCond;
};
