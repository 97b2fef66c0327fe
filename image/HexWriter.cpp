/*
 * Renders an image as Intel HEX text and stores it. CRecordWriter appends finished records to one
 * string and remembers the last upper address half, so FormatHex only cuts each block at 16-byte
 * boundaries and feeds in the pieces. WriteHexFile formats the whole text first, then writes it to
 * a temporary file that replaces the target.
 */
#include "image/HexWriter.h"

#include "platform/LastError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char s_digits[] = "0123456789ABCDEF";

class CRecordWriter {
public:
    explicit CRecordWriter(std::string& out) : m_out(out) {}

    void Record(BYTE nType, WORD wOffset, const BYTE* pData, unsigned nCount) {
        // The checksum is the two's complement of the byte sum: for count 2, offset 0, type 4 and
        // data 1D 01 the sum is 0x24 and 0xDC is written.
        BYTE sum = static_cast<BYTE>(nCount + (wOffset >> 8) + (wOffset & 0xFF) + nType);
        m_out += ':';
        Byte(static_cast<BYTE>(nCount));
        Byte(static_cast<BYTE>(wOffset >> 8));
        Byte(static_cast<BYTE>(wOffset));
        Byte(nType);
        for (unsigned i = 0; i < nCount; ++i) {
            Byte(pData[i]);
            sum = static_cast<BYTE>(sum + pData[i]);
        }
        Byte(static_cast<BYTE>(-sum));
        m_out += "\r\n";
    }

    // Data at a 32-bit address, preceded by an address record when the upper
    // 16 bits differ from those of the previous record.
    void Data(DWORD dwAddress, const BYTE* pData, unsigned nCount) {
        const WORD wUpper = static_cast<WORD>(dwAddress >> 16);
        // The first data record always gets an address record, even when the upper half is 0.
        if (!m_bUpperSet || wUpper != m_wUpper) {
            const BYTE abyUpper[2] = {static_cast<BYTE>(wUpper >> 8), static_cast<BYTE>(wUpper)};
            Record(4, 0, abyUpper, 2);
            m_wUpper = wUpper;
            m_bUpperSet = true;
        }
        Record(0, static_cast<WORD>(dwAddress), pData, nCount);
    }

private:
    void Byte(BYTE b) {
        m_out += s_digits[b >> 4];
        m_out += s_digits[b & 15];
    }

    std::string& m_out;
    WORD m_wUpper = 0;
    bool m_bUpperSet = false;
};

} // namespace

std::string FormatHex(const CHexFile& hex) {
    std::string out;
    size_t nBytes = 0;
    for (const _MEMBLK& blk : hex.m_blocks)
        nBytes += blk.size;
    // A full 16-byte line takes 45 characters (colon, 8 header digits, 32 data digits, 2 sum
    // digits, CRLF); the rest is an allowance for block starts and the end record.
    out.reserve(nBytes / 16 * 45 + hex.m_blocks.size() * 64 + 16);
    CRecordWriter writer(out);
    for (const _MEMBLK& blk : hex.m_blocks) {
        // Records end at every 16-byte boundary, so none crosses 64 KiB.
        for (DWORD nAt = 0; nAt < blk.size;) {
            const DWORD dwAddress = blk.address + nAt;
            // Example: 0x20 bytes at 0x1D01000A go out as 6, 16 and 10 bytes.
            const DWORD nCount = std::min<DWORD>(16 - (dwAddress & 15), blk.size - nAt);
            writer.Data(dwAddress, blk.data + nAt, nCount);
            nAt += nCount;
        }
    }
    for (const _MEMBLK& blk : hex.m_blocks)
        if (blk.size == 0)
            writer.Data(blk.address, nullptr, 0);
    writer.Record(1, 0, nullptr, 0);
    return out;
}

bool WriteHexFile(const CHexFile& hex, const std::filesystem::path& strPath) {
    const std::string text = FormatHex(hex);
    // Written next to the target and renamed over it, so a failed write
    // leaves no partial file and an existing file unchanged.
    std::filesystem::path strTemp = strPath;
    strTemp += ".tmp";
    const int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return FailErrno();
    size_t nDone = 0;
    while (nDone < text.size()) {
        const ssize_t n = write(fd, text.data() + nDone, text.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as failure with EIO, so the loop cannot spin.
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            close(fd);
            unlink(strTemp.c_str());
            errno = err;
            return FailErrno();
        }
        nDone += static_cast<size_t>(n);
    }
    // close is checked too, since it can report a failed write; rename replaces the target in one
    // step.
    if (close(fd) != 0 || rename(strTemp.c_str(), strPath.c_str()) != 0) {
        const int err = errno;
        unlink(strTemp.c_str());
        errno = err;
        return FailErrno();
    }
    return true;
}
