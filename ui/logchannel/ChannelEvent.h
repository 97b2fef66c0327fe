// Events in the Win32 manner for the log channel: manual- or auto-reset,
// waited on alone or two at once.
//
// Events that are waited on together share one CWaitHub (one mutex and one
// condition variable). Closing the hub makes every wait on its events fail at
// once, now and later: the channel closes its hub before it is taken down, so
// that no thread stays blocked inside it.
#pragma once

#include "platform/Types.h"

#include <condition_variable>
#include <mutex>

class CWaitHub {
public:
    // Every current and later wait on this hub's events fails.
    void Close();
    bool IsClosed() const;

private:
    friend class CChannelEvent;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bClosed = false;
};

class CChannelEvent {
public:
    static constexpr DWORD kInfinite = 0xFFFFFFFF;
    // Results of Wait and WaitAny besides the index of the signalled event.
    static constexpr int kTimeout = -1;
    static constexpr int kFailed = -2; // the hub was closed

    // The hub must outlive the event.
    CChannelEvent(CWaitHub& hub, bool bManualReset, bool bInitialState = false);
    CChannelEvent(const CChannelEvent&) = delete;
    CChannelEvent& operator=(const CChannelEvent&) = delete;

    void Set();
    void Reset();

    // Waits up to dwMs (kInfinite: no limit). Returns 0 when the event was
    // signalled (an auto-reset event is reset again), kTimeout or kFailed.
    int Wait(DWORD dwMs);

    // Waits for the first of two events on the same hub; returns 0 or 1 for
    // the one that ended the wait (the first when both are set), kTimeout or
    // kFailed.
    static int WaitAny(CChannelEvent& first, CChannelEvent& second, DWORD dwMs);

private:
    bool TakeLocked(); // hub mutex held: reports and consumes the state

    CWaitHub& m_hub;
    const bool m_bManualReset;
    bool m_bSignalled;
};
