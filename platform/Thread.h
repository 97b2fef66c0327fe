// Threads with 32-bit ids and exit codes, in the manner of Win32 threads.
#pragma once

#include "Event.h"
#include "Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// A thread routine: one argument, a 32-bit exit code.
using THREADPROC = DWORD (*)(void* pParam);

// What ExitCode() reports while the thread runs.
constexpr DWORD STILL_ACTIVE = 259;

class CThread;
// A shared handle: it stays valid while anybody holds it, even after the
// thread was joined and forgotten by its starter. Null means no thread.
using HTHREAD = std::shared_ptr<CThread>;

class CThread {
public:
    // Starts pfn(pParam) at once on a new thread. Null with the last error
    // set when the system cannot create a thread.
    static HTHREAD Start(THREADPROC pfn, void* pParam);
    ~CThread(); // a thread nobody joined is detached

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The id the thread sees as GetCurrentThreadId(); never 0 or 0xFFFFFFFF.
    DWORD Id() const { return m_dwId; }
    // STILL_ACTIVE while running, then the routine's result. Does not wait.
    DWORD ExitCode() const;
    // Signalled (manual reset) once the routine has returned.
    CEvent& Ended() { return m_evEnded; }
    // Waits without limit for the routine to return and gives its result.
    // Called on the thread itself it does not wait and returns STILL_ACTIVE.
    DWORD Join();

private:
    explicit CThread(DWORD dwId);

    DWORD m_dwId;
    std::atomic<DWORD> m_dwExitCode{STILL_ACTIVE};
    CEvent m_evEnded{true};
    std::mutex m_mtxJoin;
    std::thread m_thread;
};

// The calling thread's id: the id Start() gave it, or a fresh one for threads
// made elsewhere (main thread, std::thread). Never 0 or 0xFFFFFFFF.
DWORD GetCurrentThreadId();
