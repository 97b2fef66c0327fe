#include "ui/logchannel/FifoWriter.h"

#include <algorithm>
#include <cstring>

int CFifoWriter::Put(int nCount, const wchar_t* pSrc) {
    if (nCount <= 0)
        return 0;
    std::lock_guard lock(m_lock);
    CFifo<wchar_t>& fifo = *m_pFifo;
    const int nSize = fifo.GetSize();
    int nStored = 0;
    while (nStored < nCount) {
        if (fifo.IsFull()) {
            // Test, reset, test again, only then wait: a reader that made
            // room between the two tests has signalled after the reset.
            fifo.m_hNotFull.Reset();
            if (fifo.IsFull() && fifo.m_hNotFull.Wait(CChannelEvent::kInfinite) != 0)
                break;
            continue;
        }
        // Copy as much as fits in one piece, up to the end of the storage.
        const int nHead = fifo.m_nHead.load();
        const int nFree = nSize - 1 - fifo.GetCount();
        const int n = std::min({nFree, nCount - nStored, nSize - nHead});
        std::memcpy(&fifo.m_storage[static_cast<size_t>(nHead)], pSrc + nStored,
                    static_cast<size_t>(n) * sizeof(wchar_t));
        const int nNewHead = fifo.Advance(nHead, n);
        fifo.m_nNext.store(fifo.Advance(nNewHead));
        fifo.m_nHead.store(nNewHead);
        fifo.m_hNotEmpty.Set();
        nStored += n;
    }
    return nStored;
}
