/*
 * Implements the hub and its events with one mutex and one condition variable per hub. Every
 * change of state and every wait takes that mutex. Set and Close wake all waiters, and each waiter
 * then checks the closed flag and both of its events itself.
 */
#include "ui/logchannel/ChannelEvent.h"

#include <chrono>

void CWaitHub::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_bClosed = true;
    }
    // The notification follows the release of the lock, so woken waiters can take the mutex at
    // once.
    m_cond.notify_all();
}

bool CWaitHub::IsClosed() const {
    std::lock_guard lock(m_mutex);
    return m_bClosed;
}

CChannelEvent::CChannelEvent(CWaitHub& hub, bool bManualReset, bool bInitialState)
    : m_hub(hub), m_bManualReset(bManualReset), m_bSignalled(bInitialState) {}

void CChannelEvent::Set() {
    {
        std::lock_guard lock(m_hub.m_mutex);
        m_bSignalled = true;
    }
    // This uses notify_all, not notify_one, because waiters on other events of the same hub share
    // this condition variable and one of them could take the only wake-up.
    m_hub.m_cond.notify_all();
}

void CChannelEvent::Reset() {
    std::lock_guard lock(m_hub.m_mutex);
    m_bSignalled = false;
}

bool CChannelEvent::TakeLocked() {
    if (!m_bSignalled)
        return false;
    if (!m_bManualReset)
        m_bSignalled = false;
    return true;
}

int CChannelEvent::Wait(DWORD dwMs) {
    // The same event is passed twice. A second TakeLocked under the same lock cannot succeed after
    // the first failed, so the only results are 0, kTimeout and kFailed.
    return WaitAny(*this, *this, dwMs);
}

int CChannelEvent::WaitAny(CChannelEvent& first, CChannelEvent& second, DWORD dwMs) {
    CWaitHub& hub = first.m_hub;
    std::unique_lock lock(hub.m_mutex);
    // The deadline is fixed once, so spurious wake-ups do not lengthen the wait. It is unused when
    // dwMs is kInfinite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMs);
    for (;;) {
        if (hub.m_bClosed)
            return kFailed;
        if (first.TakeLocked())
            return 0;
        if (second.TakeLocked())
            return 1;
        if (dwMs == kInfinite)
            hub.m_cond.wait(lock);
        else if (hub.m_cond.wait_until(lock, deadline) == std::cv_status::timeout)
            return hub.m_bClosed         ? kFailed
                   : first.TakeLocked()  ? 0
                   : second.TakeLocked() ? 1
                                         : kTimeout;
    }
}
