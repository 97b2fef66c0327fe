/*
 * Keeps a mutex-guarded list of started threads that maps each id to its handle, so ports can hold
 * bare ids. Joining removes the record under the lock but waits for the thread after releasing it,
 * so starts and lookups on other threads are not held up by a long join.
 */
#include "portio/PortThreads.h"

#include <mutex>
#include <vector>

namespace {

// The registry, in the order the threads were started.
std::mutex g_mtxThreads;
std::vector<_PTHREAD_T> g_threads;

} // namespace

DWORD StartPortThread(THREADPROC pfnRoutine, void* pParam) {
    // The lock is held across the start, so a new thread that looks up its own id blocks until its
    // record exists.
    std::lock_guard<std::mutex> lock(g_mtxThreads);
    HTHREAD hThread = CThread::Start(pfnRoutine, pParam);
    if (!hThread)
        return NO_THREAD_ID;
    g_threads.push_back({hThread, hThread->Id()});
    return hThread->Id();
}

HTHREAD GetPortThreadHandle(DWORD dwThreadId) {
    std::lock_guard<std::mutex> lock(g_mtxThreads);
    for (const _PTHREAD_T& rec : g_threads)
        if (rec.dwThreadId == dwThreadId)
            return rec.hThread;
    return nullptr;
}

void JoinPortThread(DWORD dwThreadId, DWORD* pdwExitCode) {
    HTHREAD hThread;
    {
        std::lock_guard<std::mutex> lock(g_mtxThreads);
        for (auto it = g_threads.begin(); it != g_threads.end(); ++it) {
            if (it->dwThreadId == dwThreadId) {
                hThread = std::move(it->hThread);
                g_threads.erase(it);
                break;
            }
        }
    }
    // No record had that id, so hThread was never assigned.
    if (!hThread)
        return;
    DWORD dwExit = hThread->Join();
    if (pdwExitCode)
        *pdwExitCode = dwExit;
}
