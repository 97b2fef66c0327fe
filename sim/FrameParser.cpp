#include "sim/FrameParser.h"

// Lengths count the sync and code bytes, so a write is 6 header bytes plus one 512-byte row.
std::size_t CFrameParser::FrameLength(BYTE bCode) {
    switch (bCode) {
    case BL_WRITE:
        return 518;
    case BL_STATUS:
        return 5;
    case BL_GETID:
        return 8;
    default: // erase, read, run and unknown codes carry one 32-bit field
        return 6;
    }
}

bool CFrameParser::Feed(BYTE b) {
    if (m_bComplete) {
        m_vecFrame.clear();
        m_bComplete = false;
    }
    if (m_vecFrame.empty() && b != BL_SYNC) {
        ++m_nDropped;
        return false;
    }
    m_vecFrame.push_back(b);
    // The length is known only once the code byte has arrived; the next Feed discards the
    // completed frame before it starts a new one.
    m_bComplete = m_vecFrame.size() >= 2 && m_vecFrame.size() == FrameLength(m_vecFrame[1]);
    return m_bComplete;
}
