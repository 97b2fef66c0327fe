// Reading Intel HEX text. Records are decoded straight into one buffer sized
// for the whole input (a data byte takes two characters, so half the text
// always suffices); the blocks being gathered are ranges of that buffer, and
// the join at the end copies each byte once.
#include "image/BlockJoin.h"
#include "image/HexFile.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Nibble of a hex digit, 0x100 for any other byte (so a pair's flags show
// in bits 8 and 12 after combining).
constexpr std::array<WORD, 256> MakeNibbles() {
    std::array<WORD, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            table[c] = static_cast<WORD>(c - '0');
        else if (c >= 'A' && c <= 'F')
            table[c] = static_cast<WORD>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            table[c] = static_cast<WORD>(c - 'a' + 10);
        else
            table[c] = 0x100;
    }
    return table;
}
constexpr std::array<WORD, 256> s_nibble = MakeNibbles();

enum class EResult { Ok, End, BadFormat, ReadError, Sumcheck };

struct _RECORD {
    BYTE nCount;
    BYTE nType;
    WORD wOffset;
};

class CRecordReader {
public:
    CRecordReader(const BYTE* p, const BYTE* pEnd) : m_p(p), m_pEnd(pEnd) {}

    // Reads the next record; its data bytes go to pData (room for 255).
    EResult Next(_RECORD& rec, BYTE* pData) {
        // Look for the record start; line ends are skipped.
        for (;;) {
            if (m_p == m_pEnd)
                return EResult::End;
            const BYTE c = *m_p;
            if (c == ':') {
                ++m_p;
                break;
            }
            if (c == '\r' || c == '\n') {
                ++m_p;
                continue;
            }
            // A hex digit starts a pair; one that is the last byte of the
            // input is a token cut short, which is the end of the input.
            if (s_nibble[c] < 16 && m_pEnd - m_p == 1)
                return EResult::End;
            return EResult::BadFormat;
        }
        if (Fast(rec, pData))
            return Checksum(rec, pData);
        return Exact(rec, pData);
    }

private:
    // Well-formed record, all of it present: decoded without per-pair checks.
    bool Fast(_RECORD& rec, BYTE* pData) {
        const size_t nLeft = static_cast<size_t>(m_pEnd - m_p);
        if (nLeft < 10)
            return false;
        const BYTE* p = m_p;
        const unsigned nCount = (s_nibble[p[0]] << 4) | s_nibble[p[1]];
        if (nCount & 0x1100)
            return false;
        const size_t nChars = 2 * (5 + size_t(nCount));
        if (nLeft < nChars)
            return false;
        const unsigned hi = (s_nibble[p[2]] << 4) | s_nibble[p[3]];
        const unsigned lo = (s_nibble[p[4]] << 4) | s_nibble[p[5]];
        const unsigned type = (s_nibble[p[6]] << 4) | s_nibble[p[7]];
        const unsigned sum = (s_nibble[p[8 + 2 * nCount]] << 4) | s_nibble[p[9 + 2 * nCount]];
        unsigned bad = hi | lo | type | sum;
        p += 8;
        for (unsigned i = 0; i < nCount; ++i, p += 2) {
            const unsigned v = (s_nibble[p[0]] << 4) | s_nibble[p[1]];
            bad |= v;
            pData[i] = static_cast<BYTE>(v);
        }
        if (bad & 0x1100)
            return false;
        rec.nCount = static_cast<BYTE>(nCount);
        rec.nType = static_cast<BYTE>(type);
        rec.wOffset = static_cast<WORD>(hi << 8 | lo);
        m_nSum = static_cast<BYTE>(sum);
        m_p += nChars;
        return true;
    }

    // One pair, taken as the reader takes it: the first character must be a
    // hex digit, the second is not checked. Its value is that of the two
    // characters as hex text: a non-digit gives 0, except that a blank, tab
    // or zero byte ends the text after the first digit.
    EResult Pair(BYTE& value) {
        if (m_p == m_pEnd)
            return EResult::ReadError;
        const WORD first = s_nibble[*m_p];
        if (first > 15) {
            ++m_p; // ':', a line end or any other byte
            return EResult::BadFormat;
        }
        if (m_pEnd - m_p == 1)
            return EResult::ReadError;
        const BYTE c2 = m_p[1];
        m_p += 2;
        if (s_nibble[c2] < 16)
            value = static_cast<BYTE>(first << 4 | s_nibble[c2]);
        else if (c2 == ' ' || c2 == '\t' || c2 == 0)
            value = static_cast<BYTE>(first);
        else
            value = 0;
        return EResult::Ok;
    }

    EResult Exact(_RECORD& rec, BYTE* pData) {
        BYTE hi = 0, lo = 0;
        EResult r;
        if ((r = Pair(rec.nCount)) != EResult::Ok || (r = Pair(hi)) != EResult::Ok ||
            (r = Pair(lo)) != EResult::Ok || (r = Pair(rec.nType)) != EResult::Ok)
            return r;
        for (unsigned i = 0; i < rec.nCount; ++i)
            if ((r = Pair(pData[i])) != EResult::Ok)
                return r;
        if ((r = Pair(m_nSum)) != EResult::Ok)
            return r;
        rec.wOffset = static_cast<WORD>(hi << 8 | lo);
        return Checksum(rec, pData);
    }

    EResult Checksum(const _RECORD& rec, const BYTE* pData) const {
        unsigned sum = rec.nCount + (rec.wOffset >> 8) + (rec.wOffset & 0xFF) + rec.nType + m_nSum;
        for (unsigned i = 0; i < rec.nCount; ++i)
            sum += pData[i];
        return (sum & 0xFF) == 0 ? EResult::Ok : EResult::Sumcheck;
    }

    const BYTE* m_p;
    const BYTE* m_pEnd;
    BYTE m_nSum = 0;
};

const wchar_t* MessageOf(EResult r) {
    switch (r) {
    case EResult::BadFormat:
        return L"Bad File format";
    case EResult::ReadError:
        return L"ReadFile Error";
    case EResult::Sumcheck:
        return L"Sumcheck Error";
    default:
        return L"";
    }
}

} // namespace

bool CHexFile::Read(const CHexSource& source) {
    m_strError.clear();
    const std::span<const BYTE> text = source.Bytes();
    const size_t nArena = text.size() / 2 + 1;
    BYTE* const pArena = AllocBlockBytes(nArena);
    size_t nTail = 0;

    // The image's blocks, then the blocks read, as ranges of the decode
    // buffer (which never moves: it is large enough from the start).
    std::vector<_PIECE> pieces;
    pieces.reserve(m_blocks.size() + 16);
    for (const _MEMBLK& blk : m_blocks)
        pieces.push_back({blk.address, blk.size, blk.data, blk.data});
    const size_t nOld = pieces.size();
    _PIECE gathered{0, 0, pArena, nullptr};
    DWORD dwBase = 0;
    bool bStop = false;
    // Types 2 and 4 take the first two bytes of the record buffer whatever the
    // byte count, so a short record sees what the previous one left there.
    BYTE abyRecord[2] = {0, 0};

    CRecordReader reader(text.data(), text.data() + text.size());
    EResult result;
    for (;;) {
        _RECORD rec;
        BYTE* const pData = pArena + nTail;
        result = reader.Next(rec, pData);
        if (result != EResult::Ok || bStop)
            break;
        if (rec.nCount >= 1)
            abyRecord[0] = pData[0];
        if (rec.nCount >= 2)
            abyRecord[1] = pData[1];
        switch (rec.nType) {
        case 0: {
            const DWORD dwAddress = dwBase + rec.wOffset;
            if (gathered.size && dwAddress == gathered.address + gathered.size) {
                gathered.size += rec.nCount;
            } else {
                if (gathered.size)
                    pieces.push_back(gathered);
                gathered = {dwAddress, rec.nCount, pData, nullptr};
            }
            nTail += rec.nCount;
            break;
        }
        case 1:
            bStop = true;
            break;
        case 2:
            dwBase = DWORD(abyRecord[0] << 8 | abyRecord[1]) << 4;
            break;
        case 4:
            dwBase = DWORD(abyRecord[0] << 8 | abyRecord[1]) << 16;
            break;
        default:
            break;
        }
    }
    pieces.push_back(gathered);

    if (result != EResult::Ok && result != EResult::End) {
        // The blocks read so far stay as they were gathered.
        for (size_t k = nOld; k < pieces.size(); ++k) {
            BYTE* pData = AllocBlockBytes(pieces[k].size);
            std::copy_n(pieces[k].bytes, pieces[k].size, pData);
            m_blocks.push_back({pieces[k].address, pieces[k].size, pData});
        }
        std::free(pArena);
        m_strError = MessageOf(result);
        return false;
    }

    m_blocks = JoinSortPieces(pieces, pArena, nTail);
    if (HasOverlap(m_blocks)) {
        m_strError = L"Invalid File, Overload Address";
        return false;
    }
    return true;
}
