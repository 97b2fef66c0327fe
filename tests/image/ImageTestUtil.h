// Small helpers shared by the image tests: building records and looking at
// an image as plain values.
#pragma once

#include "image/HexFile.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<BYTE>;
using BlockList = std::vector<std::pair<DWORD, Bytes>>;

// One well-formed record with its checksum, without a line end.
inline std::string Rec(BYTE nType, WORD wOffset, const Bytes& data = {}) {
    std::string s = ":";
    unsigned sum = 0;
    auto put = [&](unsigned b) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
        s += buf;
        sum += b;
    };
    put(static_cast<unsigned>(data.size()));
    put(wOffset >> 8);
    put(wOffset & 0xFF);
    put(nType);
    for (BYTE b : data)
        put(b);
    put((0x100 - (sum & 0xFF)) & 0xFF);
    return s;
}

inline std::string Data(WORD wOffset, const Bytes& data) {
    return Rec(0, wOffset, data);
}
inline std::string Upper(WORD wUpper) {
    return Rec(4, 0, {static_cast<BYTE>(wUpper >> 8), static_cast<BYTE>(wUpper)});
}
inline const std::string kEof = ":00000001FF";

inline BlockList Blocks(const CHexFile& hex) {
    BlockList list;
    for (const _MEMBLK& blk : hex.m_blocks)
        list.emplace_back(blk.address, Bytes(blk.data, blk.data + blk.size));
    return list;
}

// Bytes 0, 1, 2, ... (mod 256) starting at nFirst.
inline Bytes Counting(size_t nCount, BYTE nFirst = 0) {
    Bytes b(nCount);
    for (size_t i = 0; i < nCount; ++i)
        b[i] = static_cast<BYTE>(nFirst + i);
    return b;
}

inline void AddBlocks(CHexFile& hex, const BlockList& list) {
    for (const auto& [dwAddress, data] : list)
        hex.AddBlock(dwAddress, data.data(), static_cast<DWORD>(data.size()), false);
}
