/*
 * Builds the 256-entry lookup table for the MSB-first CRC-16 with polynomial 0x1021 at compile
 * time, exports it as g_awCrc16Table for the inline Crc16Update, and feeds buffers or repeated
 * bytes through that update.
 */
#include "image/Crc16.h"

#include <array>

namespace {

// Entry n is the register after byte n goes through eight steps of polynomial division: each step
// shifts left and XORs in 0x1021 when the bit leaving bit 15 is set.
constexpr std::array<WORD, 256> MakeTable() {
    std::array<WORD, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned crc = n << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[n] = static_cast<WORD>(crc);
    }
    return table;
}

constexpr std::array<WORD, 256> s_table = MakeTable();
static_assert(s_table[1] == 0x1021 && s_table[2] == 0x2042 && s_table[255] == 0x1EF0);

} // namespace

const WORD g_awCrc16Table[256] = {
#define ROW(i)                                                                                     \
    s_table[i], s_table[i + 1], s_table[i + 2], s_table[i + 3], s_table[i + 4], s_table[i + 5],    \
        s_table[i + 6], s_table[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

WORD Crc16Buffer(const BYTE* pData, size_t nLength, WORD wCrc) {
    for (size_t i = 0; i < nLength; ++i)
        wCrc = Crc16Update(wCrc, pData[i]);
    return wCrc;
}

// With nCount 0, wCrc comes back unchanged.
WORD Crc16Repeat(BYTE byte, size_t nCount, WORD wCrc) {
    for (size_t i = 0; i < nCount; ++i)
        wCrc = Crc16Update(wCrc, byte);
    return wCrc;
}
