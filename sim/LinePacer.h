// Paces one link like a full-duplex serial line of N bytes per second: each
// direction carries one byte per 1/N s, independently of the other. A reply
// is handed to the link when its last byte would have left, and it cannot
// start before the last byte of its request would have arrived. Since the host waits for
// each reply before it sends the next request, a job then lasts (bytes both
// ways) / N, as on a real line.
#pragma once

#include <chrono>
#include <cstddef>

using Clock = std::chrono::steady_clock;

class CLinePacer {
public:
    explicit CLinePacer(unsigned nBytesPerSecond) : m_nBytesPerSecond(nBytesPerSecond) {}

    bool Active() const { return m_nBytesPerSecond != 0; }

    // A chunk of nLength bytes was read at tNow; returns when its byte with
    // index nIndex (0-based) has arrived. Call Received() for a chunk first.
    Clock::time_point ArrivalOf(std::size_t nIndex) const;
    void Received(std::size_t nLength, Clock::time_point tNow);

    // A reply of nLength bytes is ready at tReady; returns when it has left.
    Clock::time_point Send(std::size_t nLength, Clock::time_point tReady);

private:
    Clock::duration Duration(std::size_t nBytes) const;

    unsigned m_nBytesPerSecond;
    Clock::time_point m_tChunkStart;
    Clock::time_point m_tRxFree;
    Clock::time_point m_tTxFree;
};
