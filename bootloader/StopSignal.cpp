/*
 * Keeps the stop flag under one mutex. Request sets it and wakes every WaitFor, which waits on the
 * condition variable with a predicate, so spurious wake-ups keep waiting and a request made before
 * the wait returns at once.
 */
#include "bootloader/StopSignal.h"

#include <chrono>

void CStopSignal::Request() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cvStop.notify_all();
}

void CStopSignal::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = false;
}

bool CStopSignal::IsRequested() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bStop;
}

bool CStopSignal::WaitFor(DWORD dwMilliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cvStop.wait_for(lock, std::chrono::milliseconds(dwMilliseconds),
                             [this] { return m_bStop; });
}
