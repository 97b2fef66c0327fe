#include "sim/LinePacer.h"

#include <algorithm>

// The time the line needs for nBytes. For example, 10 bytes at 1000 bytes per second take
// 10,000,000 ns. It is zero when pacing is off.
Clock::duration CLinePacer::Duration(std::size_t nBytes) const {
    if (!Active())
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
        static_cast<long long>(nBytes) * 1'000'000'000LL / m_nBytesPerSecond));
}

Clock::time_point CLinePacer::ArrivalOf(std::size_t nIndex) const {
    // Byte nIndex has arrived once nIndex + 1 bytes have passed, so at 1000 B/s byte 0 lands 1 ms
    // after the chunk starts.
    return m_tChunkStart + Duration(nIndex + 1);
}

void CLinePacer::Received(std::size_t nLength, Clock::time_point tNow) {
    // Bytes that reach us while the line is still busy queue up behind it.
    m_tChunkStart = std::max(m_tRxFree, tNow);
    m_tRxFree = m_tChunkStart + Duration(nLength);
}

Clock::time_point CLinePacer::Send(std::size_t nLength, Clock::time_point tReady) {
    m_tTxFree = std::max(m_tTxFree, tReady) + Duration(nLength);
    return m_tTxFree;
}
