// The firmware image: the bytes an Intel HEX file places at PIC32 physical
// addresses, held as a list of memory blocks, and the reader that fills it.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One memory block. The image that holds the record owns `data`: a buffer of
// `size` bytes from malloc (never null, also for an empty block), freed by
// the image's RemoveAll, destructor or any operation that rebuilds blocks.
struct _MEMBLK {
    DWORD address; // absolute address of the first byte
    DWORD size;    // number of bytes; may be 0
    BYTE* data;    // owned by the image
};

// Hexadecimal text to a 32-bit value: blanks and tabs before the first digit
// are skipped, a blank or tab after a digit ends the number, the terminating
// zero ends it, any other character gives 0 (so "0x10" gives 0). More than
// eight digits keep the last eight. Used for HEX digit pairs and for the
// "StartFlash" and "ResetAddr" settings.
DWORD HexToUInt(const wchar_t* pszText);

// Where a read takes its HEX text from: a memory buffer the caller keeps
// alive (borrowed), or a whole file loaded at once (owned, memory-mapped when
// it is a regular file). The reader walks the bytes in place.
class CHexSource {
public:
    CHexSource() = default; // no bytes: reads as an empty input
    explicit CHexSource(std::span<const BYTE> bytes) : m_bytes(bytes) {}
    explicit CHexSource(std::string_view text)
        : m_bytes(reinterpret_cast<const BYTE*>(text.data()), text.size()) {}
    ~CHexSource();
    CHexSource(const CHexSource&) = delete;
    CHexSource& operator=(const CHexSource&) = delete;

    // Loads the whole file at strPath, replacing what the source held. False
    // when the file cannot be opened or read: the source is then empty and
    // GetLastError() holds the Win32 number of the cause (ERROR_FILE_NOT_FOUND,
    // ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ...; ErrorMessage() words it).
    bool OpenFile(const std::filesystem::path& strPath);

    std::span<const BYTE> Bytes() const { return m_bytes; }

private:
    void Release();

    std::span<const BYTE> m_bytes;
    void* m_pMapped = nullptr; // mmap'ed file, unmapped by Release
    size_t m_nMapped = 0;
    std::vector<BYTE> m_owned; // file that could not be mapped (pipe, device)
};

class CHexFile {
public:
    CHexFile() = default;
    virtual ~CHexFile();
    CHexFile(const CHexFile&) = delete;
    CHexFile& operator=(const CHexFile&) = delete;

    // Reads Intel HEX text and appends its blocks to the image (the caller
    // empties the image first with RemoveAll). Empties m_strError first.
    // True on success: the blocks are then sorted, joined and free of
    // overlaps. False with the reason in m_strError: "Bad File format",
    // "ReadFile Error", "Sumcheck Error" (the blocks read so far stay in the
    // image, neither joined nor sorted) or "Invalid File, Overload Address"
    // (the blocks stay joined and sorted). Never throws for bad input.
    bool Read(const CHexSource& source);
    bool Read(std::string_view text) { return Read(CHexSource(text)); }

    // Frees every block and empties the list; m_strError stays.
    void RemoveAll();

    // Text of the last failure of Read or AddBlock; empty when none.
    const std::wstring& GetError() const { return m_strError; }

    // Joins blocks that continue each other, sorts them by address (equal
    // addresses keep their order) and tests for overlap. True when no block
    // starts inside another (an empty block inside a block counts), false
    // when an overlap remains. Read and AddBlock end with it.
    bool Normalize();

    // Appends a copy of nSize bytes at pData as a new block at dwAddress.
    // With bNormalize, runs Normalize: bytes right before or after a block
    // merge into it; on an overlap m_strError becomes "Overload Address", the
    // new block stays in the list and the result is false.
    bool AddBlock(DWORD dwAddress, const BYTE* pData, DWORD nSize, bool bNormalize);

    // Makes this image a deep copy of src, blocks in src's order; m_strError
    // is left as it is.
    void Copy(const CHexFile& src);

    // Widens every block that starts in [dwLow, dwHigh) to whole 4096-byte
    // flash pages, filling with 0xFF. Blocks that would share a page become
    // one block. Expects sorted blocks free of overlaps (as Read leaves them).
    // When a block starting below dwLow reaches into the first page of a
    // widened block, the two become one block: the earlier block's bytes are
    // kept and the rest of that page is 0xFF. The result never holds
    // overlapping blocks.
    void AlignPages(DWORD dwLow, DWORD dwHigh);

    // Highest address the program uses in flash: the last byte of the last
    // block (in list order) whose last byte lies in [g_dwStartFlash,
    // 0x1D07FFFF], or 0x1D07FFFF for a block that runs past the end of flash.
    // False when no block qualifies.
    bool GetUpperAddress(DWORD& dwUpper) const;

    std::vector<_MEMBLK> m_blocks; // owned buffers; see _MEMBLK
    std::wstring m_strError;       // last failure of Read or AddBlock

private:
    void JoinAndSort();
};
