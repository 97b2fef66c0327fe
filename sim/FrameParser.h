// Cuts the byte stream of one link into request frames. Every frame starts
// with the sync byte 0x55; its length follows from the code after it. Bytes
// outside a frame are dropped, as the board's receiver does while it hunts
// for the next sync byte.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <vector>

enum : BYTE {
    BL_SYNC = 0x55,
    BL_ERASE = 0,
    BL_WRITE = 1,
    BL_READ = 2,
    BL_STATUS = 3, // as a request: the serial reset frame
    BL_RUN = 4,
    BL_GETID = 5,
    BL_IDDATA = 6,
};

class CFrameParser {
public:
    // Takes one byte; true when it completed a frame, which Frame() then holds
    // until the next call.
    bool Feed(BYTE b);
    const std::vector<BYTE>& Frame() const { return m_vecFrame; }
    // Bytes dropped so far while hunting for a sync byte.
    std::size_t Dropped() const { return m_nDropped; }

    static std::size_t FrameLength(BYTE bCode);

private:
    std::vector<BYTE> m_vecFrame;
    bool m_bComplete = false;
    std::size_t m_nDropped = 0;
};
