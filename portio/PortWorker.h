// The worker-thread machinery every port kind shares: its events, the wait
// and receiver locks, the WaitForData request protocol with its armed state,
// the watcher loop, SetReceiver with pause/resume counting and the receiver
// thread.
//
// A port owns one CPortWorker as a member, built with the port itself. The
// port supplies what differs by kind: its readiness check (run by the watcher
// loop on its own watcher thread) and whether the channel is open.
//
// How a port uses it:
//   Open:  worker.PrepareOpen(); ...open the channel...;
//          worker.StartWatcher(MyWatcherThread, this);
//   MyWatcherThread(p): return self->worker.RunWatcher([&] { return check; });
//   Close: worker.SignalClose(); worker.JoinWatcher();
//          ...wait for readers to leave, close the channel...;
//          worker.JoinReceiver(&closeLock or nullptr);
//   WaitForData: worker.WaitForData(timeout, ...) (socket / pipe) or
//          worker.ArmAndWait(timeout) and its own step under LockWait()
//          (serial, which weighs its status);
//   SetReceiver: worker.SetReceiver(IsOpen-ish, handler, context, ...).
//   GetDataEvent: &worker.m_evDataReady.
// The port's destructor must Close before the worker goes away.
#pragma once

#include "platform/Event.h"
#include "platform/Lock.h"
#include "platform/Types.h"
#include "portio/PortIO.h"
#include "portio/PortThreads.h"

#include <atomic>
#include <functional>

// Outcome of one readiness check of a watcher.
enum class ReadyCheck {
    Ready,   // data can be read: data-ready is signalled, the watcher carries on
    Failed,  // the channel failed: the watcher ends with exit code -1
    Stopped, // stop was seen: the watcher ends with exit code 995
};

// What ended the wait of ArmAndWait.
enum class WaitOutcome {
    Data,    // data-ready
    Stop,    // stop (the port is closing, or the watcher ended)
    Pause,   // pause-request
    Timeout, // the time-out passed
    Failed,  // the wait itself failed; the last error says why
};

class CPortWorker {
public:
    // pPort is the owning port, handed to the receive handlers. bSerial
    // selects the serial receiver rules: the error handler is stored and
    // used, and without one a line error (ERROR_INVALID_DATA) counts as data.
    explicit CPortWorker(CPortIO* pPort, bool bSerial = false);
    CPortWorker(const CPortWorker&) = delete;
    CPortWorker& operator=(const CPortWorker&) = delete;

    // --- Open and Close ----------------------------------------------------

    // Resets stop and resume and clears armed. Call before starting the watcher.
    void PrepareOpen();
    // Starts the watcher thread pfnWatcher(pParam) and records its id. False
    // (last error set) when the thread could not be created; the port may go
    // on without a watcher, every WaitForData then times out.
    bool StartWatcher(THREADPROC pfnWatcher, void* pParam);
    // Signals resume and stop: a paused receiver, every wait and every
    // readiness check wake up.
    void SignalClose();
    // Joins the recorded watcher (after SignalClose), forgets it, clears armed.
    void JoinWatcher();
    // Joins the recorded receiver thread and forgets it, unless called on that
    // very thread (its id then stays recorded). pCloseLock, when given, is
    // released while waiting so the receiver can finish its round.
    void JoinReceiver(CScopedLock* pCloseLock);
    DWORD WatcherId() const { return m_dwWatcherId.load(); }
    DWORD ReceiverId() const { return m_dwReceiverId.load(); }

    // --- WaitForData -------------------------------------------------------

    // Steps 1 and 2 of the protocol: under the wait lock arms a request unless
    // one is armed (reset data-ready, signal wait-request), then waits up to
    // dwTimeout for data-ready, stop or pause-request. The caller turns the
    // outcome into its result under LockWait() and calls ClearArmed() when it
    // took the answer.
    //
    // fdDirect (optional): a descriptor that poll() reports readable exactly
    // when the watcher's check would succeed. With one, a call that finds no
    // request armed waits on that descriptor itself, next to stop and
    // pause-request, and spares the hand-off through the watcher; readable
    // data signals data-ready and gives Data without arming. Only a time-out
    // (or a hang-up or error on the descriptor, which the watcher's check then
    // judges) arms a request as above, so GetDataEvent holders and the next
    // call see the watcher's answer just as without fdDirect. The port must
    // signal stop before it closes fdDirect.
    WaitOutcome ArmAndWait(DWORD dwTimeout, int fdDirect = -1);
    // The whole WaitForData of the socket and pipe ports: data TRUE (last
    // error 0 when bDataSetsSuccess, else untouched), clears armed; stop FALSE
    // 995; pause TRUE 995; time-out FALSE 1460 with armed kept; failed FALSE.
    // fdDirect as for ArmAndWait.
    BOOL WaitForData(DWORD dwTimeout, bool bDataSetsSuccess, int fdDirect = -1);
    CRecursiveLock& LockWait() { return m_lockWait; }
    // Under LockWait().
    void ClearArmed() { m_bArmed = false; }
    bool IsArmed() const { return m_bArmed; }

    // --- Watcher -----------------------------------------------------------

    // The watcher loop; run it as the whole body of the port's watcher thread.
    // Waits for wait-request or stop; on a request runs check (which must also
    // return when stop is signalled) and signals data-ready when it reports
    // Ready. Returns the exit code: 995 after stop, -1 after a failed check or
    // wait. On leaving it calls onExit(exit code) when given, then signals
    // stop so every waiter wakes up.
    DWORD RunWatcher(const std::function<ReadyCheck()>& check,
                     const std::function<void(DWORD)>& onExit = {});

    // --- Receiver ----------------------------------------------------------

    // SetReceiver of every port. bOpen says whether the port is open (checked
    // by the caller just before); on a closed port nothing is stored or
    // started. RECEIVER_PAUSE from a thread other than the receiver waits
    // until the receiver has paused (or has ended). Returns whether a
    // receiver thread id is recorded; FALSE with the last error set when its
    // thread could not be created.
    BOOL SetReceiver(bool bOpen, RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC pfnError,
                     void* pErrorContext);
    // Socket ports: run by the receiver thread before its first wait; false
    // ends the thread. Set it once, before the first SetReceiver.
    void SetReceiverStartHook(std::function<bool()> fnHook) { m_fnStartHook = std::move(fnHook); }
    CRecursiveLock& LockReceiver() { return m_lockReceiver; }

    // --- Events (owned here, live as long as the port) ----------------------
    CEvent m_evDataReady{true};    // watcher: data can be read
    CEvent m_evWaitRequest{false}; // WaitForData: please check for data
    // Close, or the watcher ended. Signalled until the first Open, so a wait
    // on a port that was never opened ends at once instead of hanging.
    CEvent m_evStop{true, true};
    CEvent m_evPauseRequest{true}; // SetReceiver(RECEIVER_PAUSE)
    CEvent m_evPaused{true};       // the receiver thread has paused
    CEvent m_evResume{true};       // SetReceiver(RECEIVER_RESUME); Close

private:
    friend DWORD ReceiverThread(void* pWorker);
    DWORD RunReceiver();
    // Under m_lockWait: arms a request unless one is armed.
    void Arm();

    CPortIO* m_pPort;
    bool m_bSerial;

    CRecursiveLock m_lockWait;
    bool m_bArmed = false; // under m_lockWait

    CRecursiveLock m_lockReceiver;
    RECEIVEPROC m_pfnReceive = nullptr; // these four and the count under m_lockReceiver
    void* m_pContext = nullptr;
    RECVERRORPROC m_pfnError = nullptr;
    void* m_pErrorContext = nullptr;
    int m_nPauseCount = 0;
    std::function<bool()> m_fnStartHook;

    std::atomic<DWORD> m_dwWatcherId{NO_THREAD_ID};
    std::atomic<DWORD> m_dwReceiverId{NO_THREAD_ID};
};

// The receiver thread routine; its parameter is the port's CPortWorker.
// Repeats WaitForData(INFINITE) on the port and calls the receive handler,
// pausing when asked. Ends on a failed wait (serial ports: see the error
// handler), on a null handler or on Close. Exit code: the last error at its end.
DWORD ReceiverThread(void* pWorker);
