// The toolkit-free core of a log box: the sink that writers call, the FIFO
// with its writer, reader and notifier, and the line buffer that the
// consumer's thread drains the FIFO into. A window class derives from it,
// tells it how to reach its event loop (PostNotification) and shows m_lines
// in Refresh.
#pragma once

#include "ui/logchannel/FifoReader.h"
#include "ui/logchannel/FifoWriter.h"
#include "ui/logchannel/LineBuffer.h"
#include "ui/logchannel/StdOut.h"

#include <condition_variable>
#include <mutex>
#include <vector>

// The notification a log box's notifier sends: text is waiting in its FIFO.
constexpr UINT WM_OUTBOX_DATA = 0x0400 + 1;

class COutSink : public CStdOut, private CNotifyTarget {
public:
    COutSink();
    // Closes the sink. A derived class must call Close() in its own
    // destructor, before its PostNotification can no longer run.
    virtual ~COutSink();
    COutSink(const COutSink&) = delete;
    COutSink& operator=(const COutSink&) = delete;

    // Any thread. The first write starts the notifier; the text up to its
    // first 0 goes into the FIFO in one piece (waiting while the FIFO is
    // full). Returns the formatted length even when less was stored.
    int Printf(const wchar_t* pszFormat, ...) override;
    int VPrintf(const wchar_t* pszFormat, va_list args) override;

    // Consumer thread, when it handles the notification: drains what the
    // FIFO holds now into m_lines, calls Refresh and ends the hand-off, so
    // the notifier looks at the FIFO again.
    void OnNotification();

    // Consumer thread: drains what the FIFO holds now into m_lines and calls
    // Refresh; never waits. Returns 0.
    int OnFifoData();

    // Takes the sink down; idempotent. Writers waiting for room and a
    // pending hand-off are released, the sink leaves g_pStdOut (waiting for
    // calls in flight), later writes store nothing, and the notifier is
    // stopped. Call it on the thread that drains, or while that thread still
    // handles notifications.
    void Close();

    CFifo<wchar_t> m_fifo;
    CFifoWriter m_writer;
    CFifoReader m_reader;
    CLineBuffer m_lines;            // consumer thread only
    std::vector<wchar_t> m_scratch; // consumer thread only; only grows

protected:
    // Notifier thread: arranges for OnNotification() to run on the
    // consumer's thread (for a GUI: queued to its event loop) and returns at
    // once. Returns false when that cannot be arranged.
    virtual bool PostNotification() = 0;

    // Consumer thread: shows m_lines. Called by OnFifoData.
    virtual void Refresh() {}

private:
    bool Send(UINT uMsg, UINT_PTR wParam, INT_PTR lParam) override;

    std::mutex m_startLock; // guards the test and start of the notifier
    bool m_bClosed = false; // under m_startLock

    std::mutex m_handOffLock;
    std::condition_variable m_handOffDone;
    bool m_bPending = false; // a notification is posted and not yet handled
    bool m_bHandOffClosed = false;
};
