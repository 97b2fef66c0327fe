#include "ui/logchannel/FifoReader.h"

#include <algorithm>
#include <cstring>
#include <system_error>

CFifoReader::CFifoReader(CFifo<wchar_t>& fifo) : m_hStop(fifo.m_hub, false), m_pFifo(&fifo) {}

CFifoReader::~CFifoReader() {
    m_hWndTarget = nullptr;
    UpdateNotifier();
}

int CFifoReader::Get(int nCount, wchar_t* pDst) {
    CFifo<wchar_t>& fifo = *m_pFifo;
    const int nSize = fifo.GetSize();
    int nTaken = 0;
    while (nTaken < nCount) {
        if (fifo.IsEmpty()) {
            fifo.m_hNotEmpty.Reset();
            if (fifo.IsEmpty() && fifo.m_hNotEmpty.Wait(CChannelEvent::kInfinite) != 0)
                break;
            continue;
        }
        const int nTail = fifo.m_nTail.load();
        const int n = std::min({fifo.GetCount(), nCount - nTaken, nSize - nTail});
        std::memcpy(pDst + nTaken, &fifo.m_storage[static_cast<size_t>(nTail)],
                    static_cast<size_t>(n) * sizeof(wchar_t));
        fifo.m_nTail.store(fifo.Advance(nTail, n));
        fifo.m_hNotFull.Set();
        nTaken += n;
    }
    return nTaken;
}

BOOL CFifoReader::UpdateNotifier() {
    if (m_hWndTarget) {
        if (m_pThread)
            return TRUE;
        try {
            m_pThread = std::make_unique<std::thread>(
                &CFifoReader::NotifierProc, this,
                _NOTIFICATION{m_hWndTarget, m_uMsg, m_wParam, m_lParam});
        } catch (const std::system_error&) {
            return FALSE; // the next write tries again
        }
        return TRUE;
    }
    if (!m_pThread)
        return TRUE;
    // No forced end: the notifier looks at the stop event whenever the FIFO
    // is empty, its waits fail once the FIFO is closed, and a target that is
    // gone makes Send fail at once, so it always ends by itself.
    m_hStop.Set();
    m_pThread->join();
    m_pThread.reset();
    m_hStop.Reset();
    return TRUE;
}

void CFifoReader::NotifierProc(_NOTIFICATION notification) {
    CFifo<wchar_t>& fifo = *m_pFifo;
    for (;;) {
        if (fifo.IsEmpty()) {
            fifo.m_hNotEmpty.Reset();
            if (fifo.IsEmpty() &&
                CChannelEvent::WaitAny(fifo.m_hNotEmpty, m_hStop, CChannelEvent::kInfinite) != 0)
                return; // stop requested, or the FIFO was closed
        }
        // A target that can no longer be reached would fail every send at
        // once; ending here keeps the thread from spinning on it.
        if (!notification.pTarget->Send(notification.uMsg, notification.wParam,
                                        notification.lParam))
            return;
    }
}
