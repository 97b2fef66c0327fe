// Fixed-size ring buffer between any number of writers and one reader.
//
// One slot always stays empty: a FIFO of N slots holds at most N - 1
// elements. m_nHead and m_nNext are written only by the writer that holds the
// writer's lock, m_nTail only by the reader; each side reads the other's
// index without a lock, and an index is stored only after the elements it
// covers have been stored (writer) or taken (reader).
#pragma once

#include "ui/logchannel/ChannelEvent.h"

#include <atomic>
#include <vector>

template <class T> class CFifo {
public:
    static constexpr int kDefaultSize = 0x8000;

    explicit CFifo(int nSize = kDefaultSize)
        : m_storage(static_cast<size_t>(nSize < 2 ? 2 : nSize)), m_hNotEmpty(m_hub, true),
          m_hNotFull(m_hub, true) {}
    CFifo(const CFifo&) = delete;
    CFifo& operator=(const CFifo&) = delete;

    int GetSize() const { return static_cast<int>(m_storage.size()); }
    bool IsEmpty() const { return m_nTail.load() == m_nHead.load(); }
    bool IsFull() const { return m_nTail.load() == m_nNext.load(); }

    // Number of elements held.
    int GetCount() const {
        int n = m_nHead.load() - m_nTail.load();
        return n < 0 ? n + GetSize() : n;
    }

    // Index after nIndex, wrapping to 0.
    int Advance(int nIndex, int nBy = 1) const {
        nIndex += nBy;
        return nIndex > GetSize() - 1 ? nIndex - GetSize() : nIndex;
    }

    // Makes every wait on the FIFO fail, now and later: a writer waiting for
    // room and a reader waiting for data return with what they moved.
    void Close() { m_hub.Close(); }
    bool IsClosed() const { return m_hub.IsClosed(); }

    std::vector<T> m_storage;
    std::atomic<int> m_nHead{0}; // slot written next
    std::atomic<int> m_nNext{1}; // (m_nHead + 1) mod N
    std::atomic<int> m_nTail{0}; // slot read next
    CWaitHub m_hub;              // shared by both events and the reader's stop event
    CChannelEvent m_hNotEmpty;   // manual reset: signalled after elements were written
    CChannelEvent m_hNotFull;    // manual reset: signalled after elements were read
};
