#include "image/BlockJoin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

BYTE* AllocBlockBytes(size_t nSize) {
    void* p = std::malloc(nSize ? nSize : 1);
    if (!p)
        throw std::bad_alloc();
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

std::vector<_MEMBLK> JoinSortPieces(std::span<const _PIECE> pieces, BYTE* pArena, size_t nArena) {
    const uint32_t n = static_cast<uint32_t>(pieces.size());

    // Pieces grouped by start address, list order inside a group.
    std::vector<uint32_t> byAddr(n);
    std::iota(byAddr.begin(), byAddr.end(), 0u);
    std::stable_sort(byAddr.begin(), byAddr.end(),
                     [&](uint32_t a, uint32_t b) { return pieces[a].address < pieces[b].address; });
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

    // A piece that finds no successor never gets one later (joining removes
    // start addresses, it adds none), so one pass in list order reproduces
    // the restart-from-the-first-block scan.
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

    std::vector<uint32_t> heads;
    heads.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        if (!removed[i])
            heads.push_back(i);
    const auto byAddress = [&](uint32_t a, uint32_t b) {
        return pieces[a].address < pieces[b].address;
    };
    if (!std::is_sorted(heads.begin(), heads.end(), byAddress))
        std::stable_sort(heads.begin(), heads.end(), byAddress);

    std::vector<_MEMBLK> blocks;
    blocks.reserve(heads.size());
    for (uint32_t h : heads) {
        const _PIECE& head = pieces[h];
        if (chainNext[h] == NONE) {
            if (head.owned) {
                blocks.push_back({head.address, head.size, head.owned});
                continue;
            }
            if (pArena && head.bytes == pArena && head.size == nArena && nArena > 0) {
                // The whole decode buffer is this block: hand it over.
                BYTE* pData = static_cast<BYTE*>(std::realloc(pArena, nArena));
                blocks.push_back({head.address, head.size, pData ? pData : pArena});
                pArena = nullptr;
                continue;
            }
        }
        size_t nTotal = 0;
        for (uint32_t m = h; m != NONE; m = chainNext[m])
            nTotal += pieces[m].size;
        BYTE* pData = AllocBlockBytes(nTotal);
        size_t nAt = 0;
        for (uint32_t m = h; m != NONE; m = chainNext[m]) {
            if (pieces[m].size)
                std::memcpy(pData + nAt, pieces[m].bytes, pieces[m].size);
            nAt += pieces[m].size;
            std::free(pieces[m].owned);
        }
        blocks.push_back({head.address, size[h], pData});
    }
    std::free(pArena);
    return blocks;
}

bool HasOverlap(const std::vector<_MEMBLK>& sorted) {
    // sorted by address: the blocks starting in [a, a + size) form one run.
    for (size_t j = 0; j < sorted.size(); ++j) {
        const DWORD dwStart = sorted[j].address;
        const DWORD dwEnd = dwStart + sorted[j].size;
        if (dwEnd <= dwStart)
            continue; // empty, or wraps past 0xFFFFFFFF: contains nothing
        const auto lo = std::lower_bound(sorted.begin(), sorted.end(), dwStart,
                                         [](const _MEMBLK& b, DWORD a) { return b.address < a; });
        const auto hi = std::lower_bound(lo, sorted.end(), dwEnd,
                                         [](const _MEMBLK& b, DWORD a) { return b.address < a; });
        if (hi - lo >= 2)
            return true;
    }
    return false;
}
