#include "ui/logchannel/StdOut.h"

CStdOutSlot g_pStdOut;

CStdOutSlot& CStdOutSlot::operator=(CStdOut* pSink) {
    std::lock_guard swap(m_swap);
    std::unique_lock lock(m_mutex);
    SwapLocked(lock, pSink);
    return *this;
}

void CStdOutSlot::Release(CStdOut* pSink) {
    std::lock_guard swap(m_swap);
    std::unique_lock lock(m_mutex);
    if (m_pSink == pSink)
        SwapLocked(lock, nullptr);
}

// Calls that entered before the swap counted under the old generation's
// parity; later ones count under the other. Assignments are serialised and
// each waits for its old generation, so the other parity is free when a new
// generation starts.
void CStdOutSlot::SwapLocked(std::unique_lock<std::mutex>& lock, CStdOut* pSink) {
    const unsigned nOld = m_nGeneration & 1;
    m_pSink = pSink;
    ++m_nGeneration;
    m_idle.wait(lock, [&] { return m_nCalls[nOld] == 0; });
}

CStdOut* CStdOutSlot::Get() const {
    std::lock_guard lock(m_mutex);
    return m_pSink;
}

CStdOut* CStdOutSlot::Enter(unsigned& nGeneration) {
    std::lock_guard lock(m_mutex);
    if (!m_pSink)
        return nullptr;
    nGeneration = m_nGeneration & 1;
    ++m_nCalls[nGeneration];
    return m_pSink;
}

void CStdOutSlot::Leave(unsigned nGeneration) {
    std::lock_guard lock(m_mutex);
    if (--m_nCalls[nGeneration] == 0)
        m_idle.notify_all();
}

int OutPrintf(const wchar_t* pszFormat, ...) {
    unsigned nGeneration = 0;
    CStdOut* pSink = g_pStdOut.Enter(nGeneration);
    if (!pSink)
        return 0;
    va_list args;
    va_start(args, pszFormat);
    const int nResult = pSink->VPrintf(pszFormat, args);
    va_end(args);
    g_pStdOut.Leave(nGeneration);
    return nResult;
}
