#include "image/BlockJoin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <sys/mman.h>
#include <utility>

BYTE* AllocBlockBytes(size_t nSize) {
    void* p = std::malloc(nSize ? nSize : 1);
    if (!p)
        throw std::bad_alloc();
    if (nSize >= (size_t(4) << 20)) {
        // Large images: ask for huge pages, so filling the buffer takes a few
        // page faults instead of one per 4 KiB.
        const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t(4095);
        const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + nSize) & ~uintptr_t(4095);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    return static_cast<BYTE*>(p);
}

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// First position at or after k that is still alive (path-halving skip list).
uint32_t FindAlive(std::vector<uint32_t>& next, uint32_t k) {
    while (next[k] != k) {
        next[k] = next[next[k]];
        k = next[k];
    }
    return k;
}

} // namespace

namespace {

// Blocks from the pieces in `order`, each run [from, to) of `order` chained
// by chainNext becomes one block. Hands pArena over to a block that is
// exactly the whole arena; frees it otherwise.
class CBlockBuilder {
public:
    CBlockBuilder(std::span<const _PIECE> pieces, BYTE* pArena, size_t nArena)
        : m_pieces(pieces), m_pArena(pArena), m_nArena(nArena) {}
    ~CBlockBuilder() { std::free(m_pArena); }

    // One block from the pieces at `members` (in that order), its size nSize.
    template <class Members> void Add(const Members& members, size_t nCount, DWORD nSize) {
        const _PIECE& head = m_pieces[members(0)];
        if (nCount == 1) {
            if (head.owned) {
                m_blocks.push_back({head.address, head.size, head.owned});
                return;
            }
            if (m_pArena && head.bytes == m_pArena && head.size == m_nArena && m_nArena > 0) {
                // The whole decode buffer is this block: hand it over.
                BYTE* pData = static_cast<BYTE*>(std::realloc(m_pArena, m_nArena));
                m_blocks.push_back({head.address, head.size, pData ? pData : m_pArena});
                m_pArena = nullptr;
                return;
            }
        }
        size_t nTotal = 0;
        for (size_t k = 0; k < nCount; ++k)
            nTotal += m_pieces[members(k)].size;
        BYTE* pData = AllocBlockBytes(nTotal);
        size_t nAt = 0;
        for (size_t k = 0; k < nCount; ++k) {
            const _PIECE& piece = m_pieces[members(k)];
            if (piece.size)
                std::memcpy(pData + nAt, piece.bytes, piece.size);
            nAt += piece.size;
            std::free(piece.owned);
        }
        m_blocks.push_back({head.address, nSize, pData});
    }

    std::vector<_MEMBLK> m_blocks;

private:
    std::span<const _PIECE> m_pieces;
    BYTE* m_pArena;
    size_t m_nArena;
};

// Sorts keys (address << 32 | list index) by address, keeping list order
// for equal addresses: least significant digit first, 11 bits a pass.
void RadixSort(std::vector<uint64_t>& keys) {
    std::vector<uint64_t> tmp(keys.size());
    std::vector<uint32_t> count(2048);
    for (int shift = 32; shift < 64; shift += 11) {
        std::fill(count.begin(), count.end(), 0u);
        for (uint64_t k : keys)
            ++count[(k >> shift) & 2047];
        if (std::find(count.begin(), count.end(), uint32_t(keys.size())) != count.end())
            continue; // every key has the same digit here
        uint32_t nSum = 0;
        for (uint32_t& c : count)
            nSum += std::exchange(c, nSum);
        for (uint64_t k : keys)
            tmp[count[(k >> shift) & 2047]++] = k;
        keys.swap(tmp);
    }
}

// Piece indices in ascending address order, equal addresses in list order.
std::vector<uint32_t> SortedOrder(std::span<const _PIECE> pieces) {
    const uint32_t n = static_cast<uint32_t>(pieces.size());
    std::vector<uint64_t> keys(n);
    for (uint32_t i = 0; i < n; ++i)
        keys[i] = uint64_t(pieces[i].address) << 32 | i;
    if (!std::is_sorted(keys.begin(), keys.end())) {
        if (std::is_sorted(keys.rbegin(), keys.rend(),
                           [](uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); }) &&
            std::adjacent_find(keys.begin(), keys.end(), [](uint64_t a, uint64_t b) {
                return (a >> 32) == (b >> 32);
            }) == keys.end())
            std::reverse(keys.begin(), keys.end()); // descending, all distinct
        else if (n < 512)
            std::sort(keys.begin(), keys.end());
        else
            RadixSort(keys);
    }
    std::vector<uint32_t> order(n);
    for (uint32_t k = 0; k < n; ++k)
        order[k] = static_cast<uint32_t>(keys[k]);
    return order;
}

// With distinct start addresses, no piece starting inside another and none
// reaching past 0xFFFFFFFF, a piece can only continue into the next one in
// address order, so the join takes runs of touching neighbours.
bool PlainLayout(std::span<const _PIECE> pieces, const std::vector<uint32_t>& order) {
    for (size_t k = 0; k < order.size(); ++k) {
        const _PIECE& p = pieces[order[k]];
        const uint64_t qwEnd = uint64_t(p.address) + p.size;
        if (k + 1 < order.size() ? (pieces[order[k + 1]].address <= p.address ||
                                    qwEnd > pieces[order[k + 1]].address)
                                 : qwEnd >= 0x100000000ull)
            return false;
    }
    return true;
}

} // namespace

std::vector<_MEMBLK> JoinSortPieces(std::span<const _PIECE> pieces, BYTE* pArena, size_t nArena) {
    const uint32_t n = static_cast<uint32_t>(pieces.size());
    CBlockBuilder builder(pieces, pArena, nArena);
    const std::vector<uint32_t> byAddr = SortedOrder(pieces);

    if (PlainLayout(pieces, byAddr)) {
        builder.m_blocks.reserve(n);
        for (size_t k = 0; k < n;) {
            size_t e = k + 1;
            DWORD nSize = pieces[byAddr[k]].size;
            while (e < n && DWORD(pieces[byAddr[e - 1]].address + pieces[byAddr[e - 1]].size) ==
                                pieces[byAddr[e]].address) {
                nSize += pieces[byAddr[e]].size;
                ++e;
            }
            builder.Add([&](size_t m) { return byAddr[k + m]; }, e - k, nSize);
            k = e;
        }
        return std::move(builder.m_blocks);
    }

    // General case (equal addresses, overlaps, wrap-around): the pairwise
    // scan, one pass in list order. A piece that finds no successor never
    // gets one later (joining removes start addresses, it adds none), so the
    // pass reproduces restarting the scan from the first block.
    std::vector<DWORD> sortedAddr(n);
    for (uint32_t k = 0; k < n; ++k)
        sortedAddr[k] = pieces[byAddr[k]].address;
    std::vector<uint32_t> alive(n + 1);
    std::iota(alive.begin(), alive.end(), 0u);
    std::vector<DWORD> size(n);
    std::vector<uint32_t> chainNext(n, NONE), chainTail(n);
    std::vector<bool> removed(n, false);
    for (uint32_t i = 0; i < n; ++i) {
        size[i] = pieces[i].size;
        chainTail[i] = i;
    }
    for (uint32_t p = 0; p < n; ++p) {
        if (removed[p])
            continue;
        for (;;) {
            const DWORD dwEnd = pieces[p].address + size[p];
            const auto it = std::lower_bound(sortedAddr.begin(), sortedAddr.end(), dwEnd);
            if (it == sortedAddr.end() || *it != dwEnd)
                break;
            uint32_t k = FindAlive(alive, static_cast<uint32_t>(it - sortedAddr.begin()));
            if (k < n && byAddr[k] == p)
                k = FindAlive(alive, k + 1);
            if (k >= n || sortedAddr[k] != dwEnd)
                break;
            const uint32_t j = byAddr[k];
            removed[j] = true;
            alive[k] = k + 1;
            size[p] += size[j];
            chainNext[chainTail[p]] = j;
            chainTail[p] = chainTail[j];
        }
    }

    // Surviving heads in address order (equal addresses in list order).
    std::vector<uint32_t> members;
    for (uint32_t h : byAddr) {
        if (removed[h])
            continue;
        members.clear();
        for (uint32_t m = h; m != NONE; m = chainNext[m])
            members.push_back(m);
        builder.Add([&](size_t m) { return members[m]; }, members.size(), size[h]);
    }
    return std::move(builder.m_blocks);
}

bool HasOverlap(const std::vector<_MEMBLK>& sorted) {
    // Sorted by address: a block starting inside block j is either the next
    // one or one with j's own start address.
    for (size_t j = 0; j < sorted.size(); ++j) {
        const DWORD dwStart = sorted[j].address;
        const DWORD dwEnd = dwStart + sorted[j].size;
        if (dwEnd <= dwStart)
            continue; // empty, or wraps past 0xFFFFFFFF: contains nothing
        if ((j + 1 < sorted.size() && sorted[j + 1].address < dwEnd) ||
            (j > 0 && sorted[j - 1].address == dwStart))
            return true;
    }
    return false;
}
