// Internal to the image layer: the join and sort steps of normalisation over
// a list of byte ranges, shared by Read (ranges of one decode buffer) and by
// Normalize (the image's own blocks).
#pragma once

#include "image/HexFile.h"

#include <span>
#include <vector>

// One range of bytes that becomes (part of) a block.
struct _PIECE {
    DWORD address;
    DWORD size;
    const BYTE* bytes; // size bytes
    BYTE* owned;       // malloc'ed buffer to reuse or free, or null (arena bytes)
};

// malloc that never returns null (0 bytes gives a 1-byte buffer).
BYTE* AllocBlockBytes(size_t nSize);

// Joins and sorts the pieces exactly as the image's join and sort steps do:
// repeatedly the first piece (in list order) whose end is the start of
// another piece takes in the first such piece after itself or before; then a
// stable sort by address. Runs in O(n log n). Takes ownership of every
// `owned` buffer and of pArena (nArena bytes, malloc'ed, may be null); the
// returned blocks own their buffers.
std::vector<_MEMBLK> JoinSortPieces(std::span<const _PIECE> pieces, BYTE* pArena, size_t nArena);

// True when a block of the sorted list starts inside another block
// (unsigned 32-bit arithmetic; an empty block contains nothing).
bool HasOverlap(const std::vector<_MEMBLK>& sorted);
