/*
 * Implements the wait, watcher and receiver machinery shared by the ports. A WaitForData caller
 * arms a request under m_lockWait, and the watcher thread answers by running the port's check and
 * signalling data-ready. The armed flag keeps a timed-out request pending, so the next caller
 * waits for the same answer. The receiver thread loops over the port's WaitForData and calls the
 * handler under m_lockReceiver. SetReceiver counts pauses and resumes and starts that thread once
 * a handler is set and nothing is paused.
 */
#include "portio/PortWorker.h"

#include "platform/LastError.h"

#include <poll.h>

CPortWorker::CPortWorker(CPortIO* pPort, bool bSerial) : m_pPort(pPort), m_bSerial(bSerial) {}

void CPortWorker::PrepareOpen() {
    m_evStop.Reset();
    m_evResume.Reset();
    CScopedLock lock(m_lockWait);
    // A request armed before the close has no watcher left to answer it, so the next WaitForData
    // must arm afresh.
    m_bArmed = false;
}

bool CPortWorker::StartWatcher(THREADPROC pfnWatcher, void* pParam) {
    DWORD id = StartPortThread(pfnWatcher, pParam);
    m_dwWatcherId.store(id);
    return id != NO_THREAD_ID;
}

void CPortWorker::SignalClose() {
    m_evResume.Set();
    m_evStop.Set();
}

void CPortWorker::JoinWatcher() {
    // The exchange hands the id to exactly one caller, so two closes cannot join the same thread
    // twice.
    DWORD id = m_dwWatcherId.exchange(NO_THREAD_ID);
    if (id != NO_THREAD_ID) {
        DWORD dwExit;
        JoinPortThread(id, &dwExit);
    }
    CScopedLock lock(m_lockWait);
    m_bArmed = false;
}

void CPortWorker::JoinReceiver(CScopedLock* pCloseLock) {
    DWORD id = m_dwReceiverId.load();
    // A handler that closes the port runs on the receiver thread, which could never join itself.
    if (id == NO_THREAD_ID || id == GetCurrentThreadId())
        return;
    if (pCloseLock)
        pCloseLock->unlock();
    DWORD dwExit;
    JoinPortThread(id, &dwExit);
    if (pCloseLock)
        pCloseLock->lock();
    // The id is cleared only if it is still the one joined; a receiver started through SetReceiver
    // while the close lock was released keeps its record.
    m_dwReceiverId.compare_exchange_strong(id, NO_THREAD_ID);
}

void CPortWorker::Arm() {
    if (!m_bArmed) {
        // Data-ready is reset before wait-request is signalled, so the reset cannot wipe out an
        // answer the watcher gives to this request.
        m_bArmed = true;
        m_evDataReady.Reset();
        m_evWaitRequest.Set();
    }
}

WaitOutcome CPortWorker::ArmAndWait(DWORD dwTimeout, int fdDirect) {
    bool bDirect = false;
    {
        CScopedLock lock(m_lockWait);
        // An armed request means the watcher is already checking, and its answer arrives only
        // through data-ready, so the direct poll is skipped.
        bDirect = fdDirect >= 0 && !m_bArmed;
        if (!bDirect)
            Arm();
    }
    if (bDirect) {
        short revents = 0;
        switch (
            WaitForEvents({&m_evStop, &m_evPauseRequest}, dwTimeout, fdDirect, POLLIN, &revents)) {
        case WAIT_OBJECT_0:
            return WaitOutcome::Stop;
        case WAIT_OBJECT_0 + 1:
            return WaitOutcome::Pause;
        case WAIT_OBJECT_0 + 2:
            if (revents & POLLIN) {
                m_evDataReady.Set();
                return WaitOutcome::Data;
            }
            break; // hang-up or error: the watcher's check decides
        case WAIT_TIMEOUT: {
            // Leave a request with the watcher, as a wait that timed out does.
            CScopedLock lock(m_lockWait);
            Arm();
            return WaitOutcome::Timeout;
        }
        default:
            return WaitOutcome::Failed;
        }
        // After a hang-up or error the call falls through to arming, and the watcher's answer is
        // awaited again with the full dwTimeout.
        CScopedLock lock(m_lockWait);
        Arm();
    }
    switch (WaitForEvents({&m_evDataReady, &m_evStop, &m_evPauseRequest}, dwTimeout)) {
    case WAIT_OBJECT_0:
        return WaitOutcome::Data;
    case WAIT_OBJECT_0 + 1:
        return WaitOutcome::Stop;
    case WAIT_OBJECT_0 + 2:
        return WaitOutcome::Pause;
    case WAIT_TIMEOUT:
        return WaitOutcome::Timeout;
    default:
        return WaitOutcome::Failed;
    }
}

BOOL CPortWorker::WaitForData(DWORD dwTimeout, bool bDataSetsSuccess, int fdDirect) {
    WaitOutcome outcome = ArmAndWait(dwTimeout, fdDirect);
    CScopedLock lock(m_lockWait);
    switch (outcome) {
    case WaitOutcome::Data:
        if (bDataSetsSuccess)
            SetLastError(ERROR_SUCCESS);
        m_bArmed = false;
        return TRUE;
    case WaitOutcome::Stop:
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    case WaitOutcome::Pause:
        SetLastError(ERROR_OPERATION_ABORTED);
        // Returning TRUE matters because RunReceiver checks pause-request only after a successful
        // wait, and only then acknowledges the pause.
        return TRUE;
    case WaitOutcome::Timeout:
        SetLastError(ERROR_TIMEOUT);
        // m_bArmed stays set, so the next call waits on this same request instead of issuing
        // another.
        return FALSE;
    case WaitOutcome::Failed:
        break;
    }
    return FALSE;
}

DWORD CPortWorker::RunWatcher(const std::function<ReadyCheck()>& check,
                              const std::function<void(DWORD)>& onExit) {
    DWORD dwExit;
    for (;;) {
        DWORD w = WaitForEvents({&m_evWaitRequest, &m_evStop}, INFINITE);
        if (w == WAIT_OBJECT_0) {
            ReadyCheck result = check();
            if (result == ReadyCheck::Ready) {
                m_evDataReady.Set();
                continue;
            }
            dwExit = result == ReadyCheck::Stopped ? ERROR_OPERATION_ABORTED : 0xFFFFFFFF;
        } else {
            dwExit = w == WAIT_OBJECT_0 + 1 ? ERROR_OPERATION_ABORTED : 0xFFFFFFFF;
        }
        break;
    }
    if (onExit)
        onExit(dwExit);
    // Stop is signalled on every exit, so a WaitForData waiting on a watcher that has ended gets
    // Stop rather than its time-out.
    m_evStop.Set();
    return dwExit;
}

BOOL CPortWorker::SetReceiver(bool bOpen, RECEIVEPROC pfnReceive, void* pContext,
                              RECVERRORPROC pfnError, void* pErrorContext) {
    CScopedLock lock(m_lockReceiver);
    if (!bOpen)
        return m_dwReceiverId.load() != NO_THREAD_ID;

    const DWORD dwReceiver = m_dwReceiverId.load();
    if (pfnReceive == RECEIVER_PAUSE) {
        // Without a running receiver, or when a pause is already counted, a pause only counts; for
        // example, two pauses and then one resume leave the count at 1 and the receiver still
        // paused.
        if (dwReceiver == NO_THREAD_ID || m_nPauseCount > 0) {
            ++m_nPauseCount;
        } else {
            m_evPauseRequest.Set();
            m_nPauseCount = 1;
            // The receiver acknowledges at its next round. Called on the
            // receiver itself (from the handler) there is nobody to wait for.
            HTHREAD hReceiver = GetPortThreadHandle(dwReceiver);
            if (hReceiver && dwReceiver != GetCurrentThreadId()) {
                // The lock is released so the receiver can take m_lockReceiver in RunReceiver and
                // acknowledge the pause.
                lock.unlock();
                // A receiver that ends instead of pausing must not hang us.
                WaitForEvents({&m_evPaused, &hReceiver->Ended()}, INFINITE);
                m_evPaused.Reset();
                lock.lock();
            }
        }
    } else if (pfnReceive == RECEIVER_RESUME) {
        if (dwReceiver == NO_THREAD_ID) {
            if (m_nPauseCount > 0)
                --m_nPauseCount;
        } else if (m_nPauseCount-- == 1) {
            m_evResume.Set();
        }
    } else {
        m_pfnReceive = pfnReceive;
        m_pContext = pContext;
        if (m_bSerial) {
            m_pfnError = pfnError;
            m_pErrorContext = pErrorContext;
        }
    }

    // A handler stored while pauses are counted starts no thread. For example, a pause, then a
    // handler, then a resume bring the count to 0, and the thread starts on that resume.
    if (m_dwReceiverId.load() == NO_THREAD_ID && m_pfnReceive && m_nPauseCount == 0) {
        DWORD id = StartPortThread(ReceiverThread, this);
        m_dwReceiverId.store(id);
        if (id == NO_THREAD_ID)
            return FALSE;
    }
    return m_dwReceiverId.load() != NO_THREAD_ID;
}

DWORD ReceiverThread(void* pWorker) {
    return static_cast<CPortWorker*>(pWorker)->RunReceiver();
}

DWORD CPortWorker::RunReceiver() {
    if (m_fnStartHook && !m_fnStartHook())
        return GetLastError();
    for (;;) {
        BOOL r = m_pPort->WaitForData(INFINITE);
        // The lock stays held while the handler runs. A handler that calls
        // SetReceiver(RECEIVER_PAUSE) on this thread finds its own id recorded and skips the wait.
        CScopedLock lock(m_lockReceiver);
        RECEIVEPROC pfnReceive = m_pfnReceive;
        void* pContext = m_pContext;
        if (r && m_evPauseRequest.IsSet()) {
            m_evPauseRequest.Reset();
            m_evPaused.Set();
            lock.unlock();
            // Stop also ends the pause, so Close never waits on a receiver that stays paused.
            WaitForEvents({&m_evResume, &m_evStop}, INFINITE);
            m_evResume.Reset();
            continue;
        }
        if (!r) {
            if (!m_bSerial)
                break;
            if (m_pfnError)
                r = m_pfnError(m_pPort, GetLastError(), m_pErrorContext);
            else
                r = GetLastError() == ERROR_INVALID_DATA;
            if (!r)
                break;
        }
        if (!pfnReceive)
            break;
        pfnReceive(m_pPort, pContext);
    }
    return GetLastError();
}
