// CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final
// XOR (the XMODEM parameters), one table lookup per byte. The image CRC, the
// serial reset frame and the board simulator all use it; "123456789" gives
// 0x31C3.
#pragma once

#include "platform/Types.h"

#include <cstddef>

extern const WORD g_awCrc16Table[256];

// Takes one byte into the register.
inline WORD Crc16Update(WORD wCrc, BYTE byte) {
    return static_cast<WORD>((wCrc << 8) ^ g_awCrc16Table[((wCrc >> 8) ^ byte) & 0xFF]);
}

// Takes nLength bytes into the register; wCrc 0 starts a new CRC.
WORD Crc16Buffer(const BYTE* pData, size_t nLength, WORD wCrc = 0);

// Takes the same byte nCount times into the register (gaps of 0xFF).
WORD Crc16Repeat(BYTE byte, size_t nCount, WORD wCrc);
