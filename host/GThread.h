// Host thread class: runs a body again and again on its own thread until stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

class GVRuntimeError : public std::runtime_error {
public:
    explicit GVRuntimeError(const std::string& what) : std::runtime_error(what) {}
};

// Shared callable returning R, built from a plain function or an object and one of its members.
template <typename R>
class function {
public:
    function() = default;
    explicit function(R (*fn)()) : m_call(fn ? std::make_shared<Plain>(fn) : nullptr)
    {
        if (!fn)
            throw GVRuntimeError("SafePointer Report: null function");
    }
    template <typename T>
    function(T* obj, R (T::*member)())
    {
        if (!obj || !member)
            throw GVRuntimeError("SafePointer Report: null object or member function");
        m_call = std::make_shared<Member<T>>(obj, member);
    }

    R operator()() const
    {
        if (!m_call)
            throw GVRuntimeError("SafePointer Report: empty callable called");
        return m_call->call();
    }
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

class GThread {
public:
    // body runs repeatedly; onStart runs once on the new thread before it, onStop once after
    // (empty onStart/onStop do nothing). An empty body throws GVRuntimeError ("SafePointer
    // Report: ..."). An exception from them ends the thread's run and is written to stderr.
    GThread(const function<int>& body, const char* name, const function<int>& onStart,
            const function<int>& onStop);
    ~GThread();
    GThread(const GThread&) = delete;
    GThread& operator=(const GThread&) = delete;

    // False when already running or the thread could not be created.
    bool start();
    // Asks the body loop to end, wakes a GavrelTime::wait in progress and joins. True also when
    // the thread was not running. Called from the body itself it only asks: the loop ends when
    // the body returns.
    bool stop();
    bool isRunning() const { return m_bRunning.load(); }
    const std::string& name() const { return m_strName; }

    static int emptyFun() { return 0; }

    // Used by GavrelTime::wait: waits up to the given time on the calling thread, returning early
    // when the calling thread is a GThread that is being stopped.
    static void sleepInterruptibly(long long microseconds);
    // True on the thread of a running GThread (while its onStart, body or onStop runs).
    static bool onWorkerThread();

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
