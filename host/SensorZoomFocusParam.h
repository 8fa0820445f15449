// Host zoom/focus settings record; the controller reads only its lens lock.
#pragma once

#include <atomic>

class SensorZoomFocusParam {
public:
    SensorZoomFocusParam() = default;
    SensorZoomFocusParam(const SensorZoomFocusParam& other) : m_bLock(other.m_bLock.load()) {}
    SensorZoomFocusParam& operator=(const SensorZoomFocusParam& other)
    {
        m_bLock = other.m_bLock.load();
        return *this;
    }

    // Atomic: the host sets it while other threads send lens commands.
    bool getLockZoomFocusEnable() const { return m_bLock.load(); }
    void setLockZoomFocusEnable(bool lock) { m_bLock = lock; }

private:
    std::atomic<bool> m_bLock{false};
};
