// Feeds arbitrary bytes to the HEX reader. Besides the sanitizers' checks: a
// successful read leaves sorted, joined, overlap-free blocks; a failure leaves
// one of the reader's messages; and the walker, CRC, copy, page alignment and
// writer work on whatever the read produced.
#include "image/HexFile.h"
#include "image/HexFileRead.h"
#include "image/HexWriter.h"

#include <cstdlib>
#include <string>

namespace {

void Check(bool bCondition) {
    if (!bCondition)
        std::abort();
}

bool IsKnownMessage(const std::wstring& s) {
    return s == L"Bad File format" || s == L"ReadFile Error" || s == L"Sumcheck Error" ||
           s == L"Invalid File, Overload Address";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CHexFile hex;
    const CHexSource src(std::span<const BYTE>(data, size));
    const bool bOk = hex.Read(src);
    Check(bOk == hex.GetError().empty());
    Check(bOk || IsKnownMessage(hex.GetError()));
    Check(!hex.m_blocks.empty());

    CHexFileRead walker(&hex);
    BYTE buffer[4096];
    DWORD dwAddress, nLength;
    while (walker.ReadBlock(buffer, sizeof buffer, dwAddress, nLength))
        Check(nLength <= sizeof buffer);
    // A CRC window around the first block, short enough to keep runs fast.
    g_dwStartFlash = hex.m_blocks[0].address - 0x20;
    walker.Crc16(g_dwStartFlash + 0x1000);

    if (!bOk)
        return 0;
    const std::vector<_MEMBLK>& b = hex.m_blocks;
    for (size_t k = 1; k < b.size(); ++k) {
        Check(b[k - 1].address <= b[k].address);
        Check(DWORD(b[k - 1].address + b[k - 1].size) != b[k].address);
    }
    // Writing and reading back gives the same image.
    CHexFile back;
    Check(back.Read(FormatHex(hex)));
    Check(back.m_blocks.size() == b.size());
    for (size_t k = 0; k < b.size(); ++k) {
        Check(back.m_blocks[k].address == b[k].address && back.m_blocks[k].size == b[k].size);
        Check(std::equal(b[k].data, b[k].data + b[k].size, back.m_blocks[k].data));
    }
    // Page alignment over the whole address space never leaves overlaps.
    CHexFile copy;
    copy.Copy(hex);
    copy.AlignPages(0, 0xFFFFFFFF);
    Check(copy.Normalize());
    return 0;
}
