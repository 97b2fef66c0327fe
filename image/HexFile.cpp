/*
 * Manages the image's block list: blocks are malloc'ed copies owned by the image, and normalising
 * hands every buffer to JoinSortPieces, which returns the joined, sorted list and keeps or frees
 * each old buffer.
 */
#include "image/HexFile.h"

#include "image/BlockJoin.h"
#include "image/HexFileRead.h"

#include <cstdlib>
#include <cstring>

CHexFile::~CHexFile() {
    RemoveAll();
}

void CHexFile::RemoveAll() {
    for (_MEMBLK& blk : m_blocks)
        std::free(blk.data);
    m_blocks.clear();
}

namespace {

// Each piece points at and owns its block's buffer, so the join may reuse or free it; the old
// m_blocks entries are then overwritten without being freed.
std::vector<_PIECE> OwnedPieces(const std::vector<_MEMBLK>& blocks) {
    std::vector<_PIECE> pieces;
    pieces.reserve(blocks.size());
    for (const _MEMBLK& blk : blocks)
        pieces.push_back({blk.address, blk.size, blk.data, blk.data});
    return pieces;
}

} // namespace

void CHexFile::JoinAndSort() {
    const std::vector<_PIECE> pieces = OwnedPieces(m_blocks);
    m_blocks = JoinSortPieces(pieces, nullptr, 0);
}

bool CHexFile::Normalize() {
    JoinAndSort();
    return !HasOverlap(m_blocks);
}

bool CHexFile::AddBlock(DWORD dwAddress, const BYTE* pData, DWORD nSize, bool bNormalize) {
    BYTE* pCopy = AllocBlockBytes(nSize);
    if (nSize)
        std::memcpy(pCopy, pData, nSize);
    m_blocks.push_back({dwAddress, nSize, pCopy});
    if (!bNormalize)
        return true;
    if (!Normalize()) {
        m_strError = L"Overload Address";
        return false;
    }
    return true;
}

void CHexFile::Copy(const CHexFile& src) {
    // Without this, RemoveAll would free the source's own buffers before they are copied.
    if (&src == this)
        return;
    RemoveAll();
    m_blocks.reserve(src.m_blocks.size());
    for (const _MEMBLK& blk : src.m_blocks) {
        BYTE* pData = AllocBlockBytes(blk.size);
        if (blk.size)
            std::memcpy(pData, blk.data, blk.size);
        m_blocks.push_back({blk.address, blk.size, pData});
    }
}

bool CHexFile::GetUpperAddress(DWORD& dwUpper) const {
    bool bFound = false;
    for (const _MEMBLK& blk : m_blocks) {
        if (blk.size == 0)
            continue; // holds no byte; its "last byte" would be the one before it
        // Each qualifying block overwrites dwUpper, so the last one in list order wins; a block
        // that starts in flash and runs past its end counts as ending at HEX_FLASH_END.
        const DWORD dwLast = blk.address + blk.size - 1;
        if (dwLast >= g_dwStartFlash && dwLast <= HEX_FLASH_END) {
            dwUpper = dwLast;
            bFound = true;
        } else if (blk.address <= HEX_FLASH_END && dwLast > HEX_FLASH_END) {
            dwUpper = HEX_FLASH_END;
            bFound = true;
        }
    }
    return bFound;
}
