/*
 * Builds Win32-style events on a non-blocking eventfd counter. Set adds one, Reset and an
 * auto-reset TryAcquire read the counter back to zero, and IsSet only polls it. WaitForEvents
 * polls every event descriptor plus the optional one, recomputing the time left on each pass. It
 * takes an auto-reset signal through TryAcquire, so of several waiters woken by one Set only one
 * reports it.
 */
#include "Event.h"

#include "LastError.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <vector>

// Setting an event orders what the setter wrote before what a woken waiter
// reads, as with any kernel event. ThreadSanitizer does not see that through
// eventfd, so it is told.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* pAddr);
extern "C" void __tsan_release(void* pAddr);
#define EVENT_RELEASE(p) __tsan_release(p)
#define EVENT_ACQUIRE(p) __tsan_acquire(p)
#else
#define EVENT_RELEASE(p) ((void)(p))
#define EVENT_ACQUIRE(p) ((void)(p))
#endif

// Non-blocking, so reading an unsignalled event fails at once instead of hanging Reset or
// TryAcquire; when eventfd fails, m_fd is -1.
CEvent::CEvent(bool bManualReset, bool bInitialState)
    : m_fd(eventfd(bInitialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_bManualReset(bManualReset) {}

CEvent::~CEvent() {
    if (m_fd >= 0)
        close(m_fd);
}

void CEvent::Set() {
    if (m_fd < 0)
        return;
    const std::uint64_t one = 1;
    EVENT_RELEASE(this);
    // Only fails when the counter is near its limit: it is signalled anyway.
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
}

void CEvent::Reset() {
    if (m_fd < 0)
        return;
    std::uint64_t value;
    // One read returns the whole count and zeroes it, so two Sets are undone by one Reset; on an
    // unsignalled event it fails and changes nothing.
    [[maybe_unused]] ssize_t n = read(m_fd, &value, sizeof value);
}

bool CEvent::IsSet() const {
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN))
        return false;
    EVENT_ACQUIRE(const_cast<CEvent*>(this));
    return true;
}

bool CEvent::TryAcquire() {
    if (m_bManualReset)
        return IsSet();
    std::uint64_t value;
    // Only one of several racing readers gets the counter; the others find it already drained and
    // fail.
    if (m_fd < 0 || read(m_fd, &value, sizeof value) != sizeof value)
        return false;
    EVENT_ACQUIRE(this);
    return true;
}

DWORD CEvent::Wait(DWORD dwTimeout) {
    return WaitForEvents({this}, dwTimeout);
}

DWORD WaitForEvents(std::initializer_list<CEvent*> events, DWORD dwTimeout, int fd, short fdEvents,
                    short* pRevents) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(dwTimeout);
    std::vector<pollfd> fds;
    fds.reserve(events.size() + 1);
    for (CEvent* pEvent : events) {
        if (pEvent->Fd() < 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        fds.push_back({pEvent->Fd(), POLLIN, 0});
    }
    if (fd >= 0)
        fds.push_back({fd, fdEvents, 0});

    for (;;) {
        int nWait = -1;
        if (dwTimeout != INFINITE) {
            // The 999 microseconds round the time left up, since duration_cast truncates: with 0.3
            // ms left the wait is 1 ms instead of 0.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - Clock::now() + std::chrono::microseconds(999))
                            .count();
            nWait = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        int n = poll(fds.data(), fds.size(), nWait);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailErrno();
            return WAIT_FAILED;
        }
        if (n == 0) {
            // poll can return before the deadline by the steady clock; the wait then goes on.
            if (nWait != 0 && dwTimeout != INFINITE && Clock::now() < deadline)
                continue;
            return WAIT_TIMEOUT;
        }
        DWORD i = 0;
        for (CEvent* pEvent : events) {
            if ((fds[i].revents & POLLIN) && pEvent->TryAcquire())
                return WAIT_OBJECT_0 + i;
            ++i;
        }
        // Here i equals the number of events; any bit counts, including POLLHUP and POLLERR, which
        // poll reports unasked.
        if (fd >= 0 && fds[i].revents) {
            if (pRevents)
                *pRevents = fds[i].revents;
            return WAIT_OBJECT_0 + i;
        }
        // An auto-reset signal went to another waiter: wait on.
        if (dwTimeout == 0)
            return WAIT_TIMEOUT;
    }
}
