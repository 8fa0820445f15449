// Host mutex with caller-tagged lock calls, and its scoped guard.
#pragma once

#include <mutex>

class GVMutex {
public:
    GVMutex() = default;
    GVMutex(const GVMutex&) = delete;
    GVMutex& operator=(const GVMutex&) = delete;

    void Lock(const char* file, int line);
    // Takes the lock only when it is free at this moment.
    bool TryLock(const char* file, int line);
    void Unlock(const char* file, int line);

private:
    std::mutex m_mutex;
};

// Locks on construction, unlocks at scope end.
class GVMutexManager {
public:
    GVMutexManager(GVMutex& mutex, const char* file, int line);
    ~GVMutexManager();
    GVMutexManager(const GVMutexManager&) = delete;
    GVMutexManager& operator=(const GVMutexManager&) = delete;

private:
    GVMutex& m_mutex;
};

// Holds the lock only when it was free at construction; test it with owns().
class GVMutexTryManager {
public:
    GVMutexTryManager(GVMutex& mutex, const char* file, int line);
    ~GVMutexTryManager();
    GVMutexTryManager(const GVMutexTryManager&) = delete;
    GVMutexTryManager& operator=(const GVMutexTryManager&) = delete;
    bool owns() const { return m_bOwns; }

private:
    GVMutex& m_mutex;
    bool m_bOwns;
};
