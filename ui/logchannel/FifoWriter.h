// Producer side of a character FIFO: any number of threads.
#pragma once

#include "ui/logchannel/Fifo.h"

#include <mutex>

class CFifoWriter {
public:
    // The FIFO is not owned and must outlive the writer.
    explicit CFifoWriter(CFifo<wchar_t>& fifo) : m_pFifo(&fifo) {}

    // Stores nCount characters in order and returns how many were stored.
    // Holds m_lock for the whole call, so one call's text is never split by
    // another writer's; waits without limit while the FIFO is full. Fewer
    // than nCount are stored only when the FIFO was closed meanwhile.
    int Put(int nCount, const wchar_t* pSrc);

    CFifo<wchar_t>* m_pFifo;
    std::mutex m_lock;
};
