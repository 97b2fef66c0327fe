// Consumer side of a character FIFO (exactly one consumer thread) and its
// notifier thread, which tells the consumer that text is waiting.
#pragma once

#include "ui/logchannel/Fifo.h"
#include "ui/logchannel/NotifyTarget.h"

#include <memory>
#include <thread>

class CFifoReader {
public:
    // The FIFO is not owned and must outlive the reader.
    explicit CFifoReader(CFifo<wchar_t>& fifo);
    // Clears the target and stops the notifier.
    ~CFifoReader();
    CFifoReader(const CFifoReader&) = delete;
    CFifoReader& operator=(const CFifoReader&) = delete;

    // Takes nCount characters in order and returns how many were taken.
    // Waits without limit while the FIFO is empty; fewer than nCount only
    // when the FIFO was closed meanwhile. Consumer thread only; no lock.
    int Get(int nCount, wchar_t* pDst);

    // Starts the notifier when a target is set and none runs; stops it (and
    // waits until it has ended) when no target is set and one runs. Returns
    // FALSE only when a needed notifier thread could not be started. Callers
    // serialise their calls and their changes of the target fields.
    BOOL UpdateNotifier();

    // The notification: sent with m_uMsg, m_wParam and m_lParam to
    // m_hWndTarget; null means no target. A running notifier keeps the values
    // it was started with.
    CNotifyTarget* m_hWndTarget = nullptr;
    UINT m_uMsg = 0;
    UINT_PTR m_wParam = 0;
    INT_PTR m_lParam = 0;

    CChannelEvent m_hStop;                  // auto reset: asks the notifier to end
    std::unique_ptr<std::thread> m_pThread; // the notifier, or null
    CFifo<wchar_t>* m_pFifo;

private:
    struct _NOTIFICATION {
        CNotifyTarget* pTarget;
        UINT uMsg;
        UINT_PTR wParam;
        INT_PTR lParam;
    };
    void NotifierProc(_NOTIFICATION notification);
};
