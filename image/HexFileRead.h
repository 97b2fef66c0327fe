// Walking an image byte by byte or in aligned chunks, and the image CRC.
#pragma once

#include "image/HexFile.h"

// First address of the application in program flash. The document sets it
// from the "StartFlash" setting; GetUpperAddress, Crc16 and the update jobs'
// address windows read it. Written on the user-interface thread only.
extern DWORD g_dwStartFlash; // 0x1D010000 until set

constexpr DWORD HEX_PAGE_SIZE = 0x1000;     // flash page: AlignPages unit, job chunk
constexpr DWORD HEX_FLASH_END = 0x1D07FFFF; // last byte of program flash

// Walker over one image. Set m_pHex, call Reset, then ReadByte or ReadBlock
// until it returns false. The image must not change during a walk and must
// outlive the walker. Without an image the reading calls throw
// std::logic_error.
class CHexFileRead {
public:
    CHexFileRead() = default;
    explicit CHexFileRead(const CHexFile* pHex) : m_pHex(pHex) { Reset(); }
    virtual ~CHexFileRead() = default;

    // Restarts the walk at the first block.
    void Reset();

    // Next byte and its address; false at the end (dwAddress then holds the
    // address after the last byte). Empty blocks yield nothing.
    bool ReadByte(BYTE& byte, DWORD& dwAddress);

    // Next chunk of at most nChunk bytes (reduced to a power of two) into
    // pBuffer, which must hold nChunk bytes. A chunk never crosses a multiple
    // of the chunk size and never spans two blocks; an empty block yields one
    // chunk of length 0. Sets dwAddress, nLength and, when given, *pnBlock
    // (index of the chunk's block). False at the end (nLength 0, *pnBlock
    // untouched) and, without touching pBuffer, when nChunk is 0.
    bool ReadBlock(BYTE* pBuffer, DWORD nChunk, DWORD& dwAddress, DWORD& nLength,
                   int* pnBlock = nullptr);

    // CRC-16/XMODEM of [g_dwStartFlash, dwEnd), 0xFF for every address the
    // image does not hold; 0 when dwEnd <= g_dwStartFlash. Leaves the walker
    // at the end.
    WORD Crc16(DWORD dwEnd);

    const CHexFile* m_pHex = nullptr; // not owned
    int m_nBlock = 0;                 // current block
    DWORD m_nOffset = 0;              // next byte inside the current block
    DWORD m_dwAddress = 0;            // address of the next byte

private:
    const CHexFile& Image() const;
};
