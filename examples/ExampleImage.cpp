/*
 * Builds a fixed demo image from two blocks of xorshift words, each stored least significant byte
 * first; both blocks draw from one generator state, so every run yields the same bytes.
 */
#include "ExampleImage.h"

#include <vector>

namespace {

// 32-bit words from a xorshift generator, stored little-endian as the
// PIC32 keeps its instructions.
std::vector<BYTE> Words(DWORD nBytes, DWORD& dwState) {
    std::vector<BYTE> bytes(nBytes);
    // nBytes must be a multiple of four, as both calls pass.
    for (DWORD k = 0; k < nBytes; k += 4) {
        dwState ^= dwState << 13;
        dwState ^= dwState >> 17;
        dwState ^= dwState << 5;
        for (DWORD b = 0; b < 4; ++b)
            bytes[k + b] = static_cast<BYTE>(dwState >> (8 * b));
    }
    return bytes;
}

} // namespace

void BuildExampleImage(CHexFile& hex) {
    DWORD dwState = 0x1D010000;
    const std::vector<BYTE> low = Words(0xE00, dwState);
    const std::vector<BYTE> high = Words(0x6800, dwState);
    hex.RemoveAll();
    hex.AddBlock(0x1D010000, low.data(), DWORD(low.size()), true);
    hex.AddBlock(0x1D011800, high.data(), DWORD(high.size()), true);
}
