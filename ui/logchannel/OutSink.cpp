/*
 * Ties the sink's parts together. VPrintf formats the text, starts the notifier on first use and
 * puts the text into the FIFO. The notifier calls Send, which posts through PostNotification and
 * blocks until OnNotification, on the consumer thread, has drained the FIFO into m_lines. Close
 * releases every blocked party before it stops the notifier.
 */
#include "ui/logchannel/OutSink.h"

#include "ui/logchannel/Format.h"

#include <cwchar>
#include <string>

// m_writer and m_reader take m_fifo by reference. They rely on m_fifo being declared, and so
// built, before them.
COutSink::COutSink() : m_writer(m_fifo), m_reader(m_fifo) {}

COutSink::~COutSink() {
    Close();
}

int COutSink::Printf(const wchar_t* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    const int n = VPrintf(pszFormat, args);
    va_end(args);
    return n;
}

int COutSink::VPrintf(const wchar_t* pszFormat, va_list args) {
    std::wstring strText;
    const int nLength = FormatV(strText, pszFormat, args);
    {
        // Two threads writing first at once must start one notifier only.
        std::lock_guard lock(m_startLock);
        // After Close the text is dropped, but the formatted length is still returned.
        if (m_bClosed)
            return nLength;
        if (!m_reader.m_pThread) {
            m_reader.m_hWndTarget = this;
            m_reader.m_uMsg = WM_OUTBOX_DATA;
            m_reader.m_wParam = 0;
            m_reader.m_lParam = 0;
            m_reader.UpdateNotifier(); // on failure the next write tries again
        }
    }
    m_writer.Put(static_cast<int>(std::wcslen(strText.c_str())), strText.c_str());
    return nLength;
}

void COutSink::OnNotification() {
    OnFifoData();
    {
        std::lock_guard lock(m_handOffLock);
        m_bPending = false;
    }
    m_handOffDone.notify_all();
}

int COutSink::OnFifoData() {
    // The count is read once. Only this thread takes from the FIFO, so n characters stay available
    // and Get returns without waiting, or returns fewer once the FIFO is closed.
    const int n = m_fifo.GetCount();
    if (m_scratch.size() < static_cast<size_t>(n) + 1)
        m_scratch.resize(static_cast<size_t>(n) + 1);
    m_scratch[static_cast<size_t>(m_reader.Get(n, m_scratch.data()))] = 0;
    m_lines.Append(m_scratch.data());
    Refresh();
    return 0;
}

bool COutSink::Send(UINT, UINT_PTR, INT_PTR) {
    {
        std::lock_guard lock(m_handOffLock);
        if (m_bHandOffClosed)
            return false;
        m_bPending = true;
    }
    if (!PostNotification())
        return false;
    std::unique_lock lock(m_handOffLock);
    m_handOffDone.wait(lock, [&] { return !m_bPending || m_bHandOffClosed; });
    // The result is false when Close ended the wait before the consumer handled the notification.
    // The notifier then stops.
    return !m_bPending;
}

void COutSink::Close() {
    // The order matters. Closing the FIFO frees writers in Put and the notifier's wait, and
    // closing the hand-off frees a blocked Send. Only then can the join in UpdateNotifier end.
    m_fifo.Close();
    {
        std::lock_guard lock(m_handOffLock);
        m_bHandOffClosed = true;
    }
    m_handOffDone.notify_all();
    g_pStdOut.Release(this);

    std::lock_guard lock(m_startLock);
    m_bClosed = true;
    m_reader.m_hWndTarget = nullptr;
    m_reader.UpdateNotifier();
}
