// Events in the manner of Win32 event objects, and waits for several of them
// at once, optionally together with a file descriptor.
//
// Each event is an eventfd, so it can sit in one poll() next to a device,
// pipe or socket descriptor. A manual-reset event stays signalled until
// Reset(); an auto-reset event releases one waiter and resets itself.
// All members are safe to call from any thread. A CEvent must outlive every
// wait that names it.
#pragma once

#include "Types.h"

#include <initializer_list>

// Results of the waits; an event i of the list gives WAIT_OBJECT_0 + i.
enum : DWORD {
    WAIT_OBJECT_0 = 0,
    WAIT_TIMEOUT = 258,
    WAIT_FAILED = 0xFFFFFFFF,
};

class CEvent {
public:
    // An event that cannot be made (out of descriptors) fails every wait
    // with WAIT_FAILED; Set and Reset do nothing on it.
    explicit CEvent(bool bManualReset, bool bInitialState = false);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // Whether the event is signalled, without waiting and without consuming
    // an auto-reset signal.
    bool IsSet() const;
    // Waits up to dwTimeout ms (INFINITE: no limit): WAIT_OBJECT_0,
    // WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
    DWORD Wait(DWORD dwTimeout);

    bool IsManualReset() const { return m_bManualReset; }
    // The eventfd; readable while signalled. -1 when the event could not be made.
    int Fd() const { return m_fd; }
    // Takes the signal of an auto-reset event; false when another waiter got
    // it first. A manual-reset event only reports whether it is signalled.
    bool TryAcquire();

private:
    int m_fd;
    bool m_bManualReset;
};

// Waits up to dwTimeout ms until one of the events is signalled or, when fd
// is not -1, until poll() reports one of fdEvents on fd (POLLHUP, POLLERR and
// POLLNVAL always count). The lowest index wins: events in list order, the
// descriptor last (index = number of events). Returns WAIT_OBJECT_0 + index,
// WAIT_TIMEOUT, or WAIT_FAILED with the last error set. An auto-reset event
// that is reported has been reset. *pRevents, when given, receives the
// poll() result bits of fd.
DWORD WaitForEvents(std::initializer_list<CEvent*> events, DWORD dwTimeout, int fd = -1,
                    short fdEvents = 0, short* pRevents = nullptr);
