// The process-wide registry of port threads (watchers, receivers, connect
// threads). A port records only thread ids; the registry maps them to
// joinable threads. Every thread started here must be joined here.
#pragma once

#include "platform/Thread.h"
#include "platform/Types.h"

// "No thread", wherever the library keeps a thread id.
constexpr DWORD NO_THREAD_ID = 0xFFFFFFFF;

// One registry record.
struct _PTHREAD_T {
    HTHREAD hThread; // held by the registry until the thread is joined
    DWORD dwThreadId;
};

// Starts pfnRoutine(pParam) on a new thread (pParam is the port or its
// helper) and records it. Returns the thread's id, or NO_THREAD_ID with the
// last error set when the thread could not be created.
DWORD StartPortThread(THREADPROC pfnRoutine, void* pParam);

// The recorded thread of that id, or null when it is not recorded. The handle
// stays usable after the thread was joined; it never waits.
HTHREAD GetPortThreadHandle(DWORD dwThreadId);

// Forgets the thread and waits without limit for it to end; its exit code goes
// to *pdwExitCode (when not null). An id that is not recorded (never started,
// already joined, NO_THREAD_ID) returns at once and leaves *pdwExitCode alone.
// Called on the thread itself it forgets the record and returns at once.
void JoinPortThread(DWORD dwThreadId, DWORD* pdwExitCode);
