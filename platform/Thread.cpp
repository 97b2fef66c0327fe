/*
 * Gives threads 32-bit ids from one process-wide counter and runs routines on std::thread, storing
 * each exit code before signalling the thread's Ended event.
 */
#include "Thread.h"

#include "LastError.h"

#include <system_error>

namespace {

std::atomic<DWORD> g_dwNextThreadId{1};
thread_local DWORD t_dwThreadId = 0;

// Skips 0, which marks a thread without an id, and 0xFFFFFFFF when the counter wraps.
DWORD NewThreadId() {
    for (;;) {
        DWORD id = g_dwNextThreadId.fetch_add(1);
        if (id != 0 && id != 0xFFFFFFFF)
            return id;
    }
}

} // namespace

DWORD GetCurrentThreadId() {
    if (t_dwThreadId == 0)
        t_dwThreadId = NewThreadId();
    return t_dwThreadId;
}

CThread::CThread(DWORD dwId) : m_dwId(dwId) {}

HTHREAD CThread::Start(THREADPROC pfn, void* pParam) {
    HTHREAD hThread(new CThread(NewThreadId()));
    CThread* pThread = hThread.get();
    try {
        // The running thread holds its own handle, so the record lives until
        // the routine has returned even if every other holder let go.
        pThread->m_thread = std::thread([hSelf = hThread, pfn, pParam] {
            // Set first so that GetCurrentThreadId inside the routine equals Id().
            t_dwThreadId = hSelf->m_dwId;
            hSelf->m_dwExitCode.store(pfn(pParam));
            hSelf->m_evEnded.Set();
        });
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return hThread;
}

CThread::~CThread() {
    // The running thread's captured handle may be the last one, so this can run on that thread
    // itself, where join is impossible.
    if (m_thread.joinable())
        m_thread.detach();
}

DWORD CThread::ExitCode() const {
    return m_dwExitCode.load();
}

DWORD CThread::Join() {
    if (GetCurrentThreadId() == m_dwId)
        return STILL_ACTIVE;
    // Serializes joiners; a later one finds the thread no longer joinable and only reads the code.
    std::lock_guard<std::mutex> lock(m_mtxJoin);
    if (m_thread.joinable())
        m_thread.join();
    return m_dwExitCode.load();
}
