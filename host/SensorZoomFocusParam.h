/// \file
/// Host zoom/focus settings record; the controller reads only its lens lock.
#pragma once

#include <atomic>

/// The zoom/focus settings; the lens lock is off until set.
class SensorZoomFocusParam {
public:
    /// The lens lock off.
    SensorZoomFocusParam() = default;
    /// A copy of other's lens lock.
    SensorZoomFocusParam(const SensorZoomFocusParam& other) : m_bLock(other.m_bLock.load()) {}
    /// Takes other's lens lock.
    SensorZoomFocusParam& operator=(const SensorZoomFocusParam& other)
    {
        m_bLock = other.m_bLock.load();
        return *this;
    }

    /// Whether the lens lock is on: lens commands are then held back. Atomic: the host sets it
    /// while other threads send lens commands.
    bool getLockZoomFocusEnable() const { return m_bLock.load(); }
    /// Sets the lens lock.
    void setLockZoomFocusEnable(bool lock) { m_bLock = lock; }

private:
    std::atomic<bool> m_bLock{false};
};
