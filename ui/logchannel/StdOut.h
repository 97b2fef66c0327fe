// The global log: any thread writes through OutPrintf into the current sink.
#pragma once

#include <condition_variable>
#include <cstdarg>
#include <mutex>

// A log sink. Formats follow the C library's wide printf rules; "\n" ends a
// line, "\r\n" ends it the same way, a bare "\r" returns to its start. Both
// operations return the number of characters the formatting produced.
class CStdOut {
public:
    virtual int Printf(const wchar_t* pszFormat, ...) = 0;
    virtual int VPrintf(const wchar_t* pszFormat, va_list args) = 0;

protected:
    ~CStdOut() = default; // a sink is never deleted through this interface
};

// The slot that holds the current sink (g_pStdOut). Assigning it waits until
// every OutPrintf call that reached the sink held before has returned, so the
// owner may destroy that sink right afterwards, even while other threads keep
// logging. Do not assign it from inside a sink (the call would wait for
// itself), nor while a writer blocked in the old sink waits for the assigning
// thread; a sink whose writers can block closes itself first (COutSink).
class CStdOutSlot {
public:
    CStdOutSlot& operator=(CStdOut* pSink);
    CStdOutSlot& operator=(const CStdOutSlot&) = delete;

    CStdOut* Get() const;

    // Clears the slot, with the same wait, when it holds pSink.
    void Release(CStdOut* pSink);

    // Used by OutPrintf: Enter returns the sink to call, or null, and
    // registers the call; Leave ends a call that Enter registered.
    CStdOut* Enter(unsigned& nGeneration);
    void Leave(unsigned nGeneration);

private:
    void SwapLocked(std::unique_lock<std::mutex>& lock, CStdOut* pSink);

    std::mutex m_swap; // one assignment at a time
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    CStdOut* m_pSink = nullptr;
    unsigned m_nGeneration = 0; // counts assignments
    int m_nCalls[2] = {0, 0};   // calls in flight, by generation parity
};

// The current sink; null until the log box (or the command line) installs one.
extern CStdOutSlot g_pStdOut;

// Writes to the current sink: returns its VPrintf result, or 0 (and logs
// nothing) when there is none. Callable from any thread.
int OutPrintf(const wchar_t* pszFormat, ...);
