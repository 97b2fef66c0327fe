/*
 * Walks the blocks of one CHexFile with a cursor that ReadByte, ReadBlock and Crc16 all share: the
 * block index, the offset inside that block and the address of the next byte. Reset puts the
 * cursor on the first block. Each read advances it, and on entering a block sets the address to
 * that block's start, so a gap between blocks shows as a jump in the returned addresses. Crc16
 * reads the block list directly rather than through the cursor, then parks the cursor at the end.
 */
#include "image/HexFileRead.h"

#include "image/Crc16.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

DWORD g_dwStartFlash = 0x1D010000;

const CHexFile& CHexFileRead::Image() const {
    if (!m_pHex)
        throw std::logic_error("CHexFileRead used without an image");
    return *m_pHex;
}

void CHexFileRead::Reset() {
    m_nBlock = 0;
    m_nOffset = 0;
    m_dwAddress = 0;
    if (m_pHex && !m_pHex->m_blocks.empty())
        m_dwAddress = m_pHex->m_blocks.front().address;
}

bool CHexFileRead::ReadByte(BYTE& byte, DWORD& dwAddress) {
    const std::vector<_MEMBLK>& blocks = Image().m_blocks;
    // An empty block holds no byte to deliver.
    while (m_nBlock >= 0 && size_t(m_nBlock) < blocks.size() && blocks[m_nBlock].size == 0)
        ++m_nBlock;
    if (m_nBlock < 0 || size_t(m_nBlock) >= blocks.size()) {
        dwAddress = m_dwAddress;
        return false;
    }
    const _MEMBLK& blk = blocks[m_nBlock];
    // Example: after the two bytes of a block at 0x100 the address is 0x102; the first byte of a
    // following block at 0x200 comes back with 0x200.
    if (m_nOffset == 0)
        m_dwAddress = blk.address;
    byte = blk.data[m_nOffset];
    dwAddress = m_dwAddress;
    ++m_dwAddress;
    if (++m_nOffset >= blk.size) {
        ++m_nBlock;
        m_nOffset = 0;
    }
    return true;
}

bool CHexFileRead::ReadBlock(BYTE* pBuffer, DWORD nChunk, DWORD& dwAddress, DWORD& nLength,
                             int* pnBlock) {
    const std::vector<_MEMBLK>& blocks = Image().m_blocks;
    if (nChunk == 0 || m_nBlock < 0 || size_t(m_nBlock) >= blocks.size()) {
        dwAddress = m_dwAddress;
        nLength = 0;
        return false;
    }
    // Only the highest set bit counts: an nChunk of 100 gives chunks of 64.
    const DWORD nSize = std::bit_floor(nChunk);
    const _MEMBLK& blk = blocks[m_nBlock];
    if (m_nOffset == 0)
        m_dwAddress = blk.address;
    // Bytes left before the next multiple of nSize: with nSize 0x1000 and the address at
    // 0x1D010F00, n is 0x100.
    DWORD n = nSize - (m_dwAddress & (nSize - 1));
    // Widened so offset plus n cannot wrap; an empty block gives n = 0 and is still stepped past
    // below.
    if (std::uint64_t(m_nOffset) + n > blk.size)
        n = blk.size - m_nOffset;
    if (n)
        std::memcpy(pBuffer, blk.data + m_nOffset, n);
    dwAddress = m_dwAddress;
    nLength = n;
    if (pnBlock)
        *pnBlock = m_nBlock;
    m_dwAddress += n;
    m_nOffset += n;
    if (m_nOffset >= blk.size) {
        ++m_nBlock;
        m_nOffset = 0;
    }
    return true;
}

WORD CHexFileRead::Crc16(DWORD dwEnd) {
    const std::vector<_MEMBLK>& blocks = Image().m_blocks;
    Reset();
    const DWORD dwStart = g_dwStartFlash;
    DWORD dwNext = dwStart;
    WORD wCrc = 0;
    // The bytes of a block in list order, each with its address; those in
    // [start, end) go in, preceded by 0xFF for every address skipped since the
    // last byte taken in. A block that runs past 0xFFFFFFFF continues at 0.
    const auto takeRun = [&](std::uint64_t qwFirst, const BYTE* pData, std::uint64_t nCount) {
        const std::uint64_t qwLo = std::max<std::uint64_t>(qwFirst, dwStart);
        const std::uint64_t qwHi = std::min<std::uint64_t>(qwFirst + nCount, dwEnd);
        if (qwLo >= qwHi)
            return;
        const DWORD dwAt = static_cast<DWORD>(qwLo);
        if (dwNext < dwAt) {
            wCrc = Crc16Repeat(0xFF, dwAt - dwNext, wCrc);
            dwNext = dwAt;
        }
        wCrc = Crc16Buffer(pData + (qwLo - qwFirst), qwHi - qwLo, wCrc);
        dwNext += static_cast<DWORD>(qwHi - qwLo);
    };
    for (const _MEMBLK& blk : blocks) {
        // Bytes that fit below 2^32: a block of 0x20 bytes at 0xFFFFFFF0 gives 0x10 here, and its
        // other 0x10 bytes are taken as a run at address 0.
        const std::uint64_t nBelowWrap =
            std::min<std::uint64_t>(blk.size, 0x100000000ull - blk.address);
        takeRun(blk.address, blk.data, nBelowWrap);
        if (nBelowWrap < blk.size)
            takeRun(0, blk.data + nBelowWrap, blk.size - nBelowWrap);
    }
    // Pads the window's tail; when dwEnd is not above the start nothing was hashed and the result
    // stays 0.
    if (dwNext < dwEnd)
        wCrc = Crc16Repeat(0xFF, dwEnd - dwNext, wCrc);

    // Leave the walker where a walk to the end would have left it.
    for (const _MEMBLK& blk : blocks)
        if (blk.size)
            m_dwAddress = blk.address + blk.size;
    // A block index equal to the block count is the end state both readers test; the address set
    // above comes from the last non-empty block in list order, as ReadByte reports it after its
    // last byte.
    m_nBlock = static_cast<int>(blocks.size());
    m_nOffset = 0;
    return wCrc;
}
