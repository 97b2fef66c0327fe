// Widening blocks to whole flash pages. One pass in address order; the result
// is that of widening block by block, where two blocks sharing a page become
// one and every such merge also joins the blocks that touch each other by then.
#include "image/BlockJoin.h"
#include "image/HexFile.h"
#include "image/HexFileRead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using QWORD = std::uint64_t;

constexpr QWORD PageDown(QWORD a) {
    return a & ~QWORD(HEX_PAGE_SIZE - 1);
}
constexpr QWORD PageUp(QWORD a) {
    return PageDown(a + HEX_PAGE_SIZE - 1);
}
QWORD End(const _MEMBLK& blk) {
    return QWORD(blk.address) + blk.size;
}

// The block being widened: a start address and a malloc'ed buffer that grows
// by doubling.
class CWideBlock {
public:
    CWideBlock(QWORD qwStart, QWORD nPad, const _MEMBLK& blk) : m_qwStart(qwStart) {
        Fill(nPad);
        Append(blk.data, blk.size);
        std::free(blk.data);
    }
    ~CWideBlock() { std::free(m_p); }
    CWideBlock(const CWideBlock&) = delete;
    CWideBlock& operator=(const CWideBlock&) = delete;

    QWORD Start() const { return m_qwStart; }
    QWORD End() const { return m_qwStart + m_n; }

    void Fill(QWORD n) {
        Reserve(m_n + n);
        std::memset(m_p + m_n, 0xFF, n);
        m_n += n;
    }
    void Append(const BYTE* p, QWORD n) {
        Reserve(m_n + n);
        if (n)
            std::memcpy(m_p + m_n, p, n);
        m_n += n;
    }

    // Takes in blk (freeing its buffer): bytes beyond this block's end are
    // appended after 0xFF up to blk's start; where the two overlap, the
    // earlier block's bytes stay. bEarlier says which of the two comes first.
    void Merge(const _MEMBLK& blk, bool bEarlier) {
        const QWORD qwStart = std::min<QWORD>(m_qwStart, blk.address);
        const QWORD qwEnd = std::max(End(), ::End(blk));
        if (qwStart == m_qwStart && !bEarlier && blk.address >= End()) {
            Fill(blk.address - End());
            Append(blk.data, blk.size);
        } else {
            BYTE* p = AllocBlockBytes(qwEnd - qwStart);
            std::memset(p, 0xFF, qwEnd - qwStart);
            const auto put = [&](QWORD qwAt, const BYTE* pData, QWORD n) {
                if (n)
                    std::memcpy(p + (qwAt - qwStart), pData, n);
            };
            if (bEarlier) {
                put(m_qwStart, m_p, m_n);
                put(blk.address, blk.data, blk.size);
            } else {
                put(blk.address, blk.data, blk.size);
                put(m_qwStart, m_p, m_n);
            }
            std::free(m_p);
            m_p = p;
            m_n = m_nCap = qwEnd - qwStart;
            m_qwStart = qwStart;
        }
        std::free(blk.data);
    }

    _MEMBLK Release() {
        BYTE* p = static_cast<BYTE*>(std::realloc(m_p, m_n ? m_n : 1));
        const _MEMBLK blk{static_cast<DWORD>(m_qwStart), static_cast<DWORD>(m_n), p ? p : m_p};
        m_p = nullptr;
        m_n = m_nCap = 0;
        return blk;
    }

private:
    void Reserve(QWORD n) {
        if (n <= m_nCap && m_p)
            return;
        const QWORD nCap = std::max<QWORD>({n, m_nCap * 2, HEX_PAGE_SIZE});
        BYTE* p = static_cast<BYTE*>(std::realloc(m_p, nCap));
        if (!p)
            throw std::bad_alloc();
        m_p = p;
        m_nCap = nCap;
    }

    QWORD m_qwStart;
    BYTE* m_p = nullptr;
    QWORD m_n = 0;
    QWORD m_nCap = 0;
};

// Joins the blocks from index nFrom on that continue each other.
void JoinTouching(std::vector<_MEMBLK>& blocks, size_t nFrom) {
    if (blocks.size() - nFrom < 2)
        return;
    size_t w = nFrom;
    for (size_t r = nFrom + 1; r < blocks.size(); ++r) {
        _MEMBLK& head = blocks[w];
        const _MEMBLK& next = blocks[r];
        if (DWORD(head.address + head.size) == next.address) {
            BYTE* p = AllocBlockBytes(QWORD(head.size) + next.size);
            std::memcpy(p, head.data, head.size);
            if (next.size)
                std::memcpy(p + head.size, next.data, next.size);
            std::free(head.data);
            std::free(next.data);
            head.data = p;
            head.size += next.size;
        } else {
            blocks[++w] = next;
        }
    }
    blocks.resize(w + 1);
}

} // namespace

void CHexFile::AlignPages(DWORD dwLow, DWORD dwHigh) {
    JoinAndSort(); // already so for an image that Read or Normalize left
    std::vector<_MEMBLK> in = std::move(m_blocks);
    std::vector<_MEMBLK>& out = m_blocks;
    out.clear();
    out.reserve(in.size());
    size_t nJoined = 0; // out[0, nJoined) went through the last join

    for (size_t i = 0; i < in.size();) {
        const _MEMBLK blk = in[i++];
        if (blk.address < dwLow || blk.address >= dwHigh) {
            out.push_back(blk);
            continue;
        }
        const QWORD qwStart = PageDown(blk.address);
        const bool bSharesNext =
            i < in.size() && PageDown(DWORD(blk.address + blk.size - 1)) == PageDown(in[i].address);
        const bool bTouchesOut =
            !out.empty() && (End(out.back()) > qwStart || out.back().address >= qwStart);
        if (qwStart == blk.address && End(blk) % HEX_PAGE_SIZE == 0 && !bSharesNext &&
            !bTouchesOut) {
            out.push_back(blk); // whole pages already
            continue;
        }

        CWideBlock wide(qwStart, blk.address - qwStart, blk);
        // A block before it that reaches into its first page (it started below
        // dwLow) or sits there empty becomes part of it; its bytes stay.
        while (!out.empty() &&
               (End(out.back()) > wide.Start() || out.back().address >= wide.Start())) {
            wide.Merge(out.back(), true);
            out.pop_back();
            nJoined = std::min(nJoined, out.size());
        }
        // The next block starts in the page of the last byte: fill up to it and
        // take it in. Blocks that touch each other by now are joined, and one
        // that ends where this one starts takes it in.
        while (i < in.size() && PageDown(DWORD(wide.End() - 1)) == PageDown(in[i].address)) {
            wide.Merge(in[i++], false);
            JoinTouching(out, nJoined ? nJoined - 1 : 0);
            if (!out.empty() && DWORD(out.back().address + out.back().size) == wide.Start()) {
                wide.Merge(out.back(), true);
                out.pop_back();
            }
            nJoined = out.size();
        }
        if (wide.End() % HEX_PAGE_SIZE)
            wide.Fill(PageUp(wide.End()) - wide.End());
        out.push_back(wide.Release());
    }
}
