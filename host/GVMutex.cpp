// Host mutex and its scoped guards.
#include "GVMutex.h"

namespace {

// The guard's own source location, which it passes to the lock calls it makes.
constexpr const char* kGuardFile = "code/product/technic/GVMutex";
constexpr int kGuardLine = 74;

} // namespace

void GVMutex::Lock(const char* file, int line)
{
    (void)file;
    (void)line;
    m_mutex.lock();
}

bool GVMutex::TryLock(const char* file, int line)
{
    (void)file;
    (void)line;
    return m_mutex.try_lock();
}

void GVMutex::Unlock(const char* file, int line)
{
    (void)file;
    (void)line;
    m_mutex.unlock();
}

GVMutexManager::GVMutexManager(GVMutex& mutex, const char* file, int line) : m_mutex(mutex)
{
    m_mutex.Lock(file, line);
}

GVMutexManager::~GVMutexManager() { m_mutex.Unlock(kGuardFile, kGuardLine); }

GVMutexTryManager::GVMutexTryManager(GVMutex& mutex, const char* file, int line)
    : m_mutex(mutex), m_bOwns(mutex.TryLock(file, line))
{
}

GVMutexTryManager::~GVMutexTryManager()
{
    if (m_bOwns)
        m_mutex.Unlock(kGuardFile, kGuardLine);
}
