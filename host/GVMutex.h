/// \file
/// Host mutex with caller-tagged lock calls, and its scoped guards.
#pragma once

#include <mutex>

/// A non-recursive mutex; each call names its caller's source file and line.
class GVMutex {
public:
    /// An unlocked mutex.
    GVMutex() = default;
    GVMutex(const GVMutex&) = delete;
    GVMutex& operator=(const GVMutex&) = delete;

    /// Takes the lock, waiting for it. Not recursive: a thread must not take it twice.
    void Lock(const char* file, int line);
    /// Takes the lock only when it is free at this moment; true when taken.
    bool TryLock(const char* file, int line);
    /// Releases the lock, which the calling thread holds.
    void Unlock(const char* file, int line);

private:
    std::mutex m_mutex;
};

/// Locks on construction, unlocks at scope end.
class GVMutexManager {
public:
    /// Takes mutex (which must outlive the guard), waiting for it.
    GVMutexManager(GVMutex& mutex, const char* file, int line);
    /// Releases the mutex.
    ~GVMutexManager();
    GVMutexManager(const GVMutexManager&) = delete;
    GVMutexManager& operator=(const GVMutexManager&) = delete;

private:
    GVMutex& m_mutex;
};

/// Holds the lock only when it was free at construction; test it with owns().
class GVMutexTryManager {
public:
    /// Takes mutex (which must outlive the guard) if it is free at this moment.
    GVMutexTryManager(GVMutex& mutex, const char* file, int line);
    /// Releases the mutex if it was taken.
    ~GVMutexTryManager();
    GVMutexTryManager(const GVMutexTryManager&) = delete;
    GVMutexTryManager& operator=(const GVMutexTryManager&) = delete;
    /// Whether the guard holds the lock.
    bool owns() const { return m_bOwns; }

private:
    GVMutex& m_mutex;
    bool m_bOwns;
};
