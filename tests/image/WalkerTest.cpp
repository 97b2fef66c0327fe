/*
 * Tests CHexFileRead, which walks a CHexFile's blocks in list order byte by byte or in chunks,
 * together with the CRC-16 helpers and GetUpperAddress. Chunks collects every ReadBlock result so
 * chunking rules compare as plain lists. WalkCrc rebuilds the window CRC from ReadByte so Crc16
 * can be checked against it on random images. Tests that change the global g_dwStartFlash use the
 * StartFlash fixture, whose TearDown puts back 0x1D010000.
 */
#include "ImageTestUtil.h"

#include "image/Crc16.h"
#include "image/HexFileRead.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace {

// One ReadBlock result: the start address, the byte count and the index of the block it came from.
struct Chunk {
    DWORD address;
    DWORD length;
    int block;
    bool operator==(const Chunk&) const = default;
};

std::vector<Chunk> Chunks(const CHexFile& hex, DWORD nChunk) {
    CHexFileRead walker(&hex);
    std::vector<Chunk> chunks;
    std::vector<BYTE> buffer(nChunk);
    DWORD dwAddress = 0, nLength = 0;
    int nBlock = -1;
    // The out values of the final call, which returns false, are not recorded.
    while (walker.ReadBlock(buffer.data(), nChunk, dwAddress, nLength, &nBlock))
        chunks.push_back({dwAddress, nLength, nBlock});
    return chunks;
}

// The CRC as the byte walk defines it, one ReadByte at a time.
WORD WalkCrc(const CHexFile& hex, DWORD dwEnd) {
    CHexFileRead walker(&hex);
    const DWORD dwStart = g_dwStartFlash;
    DWORD dwNext = dwStart;
    WORD wCrc = 0;
    BYTE b;
    DWORD a;
    while (walker.ReadByte(b, a)) {
        // Only bytes inside [g_dwStartFlash, dwEnd) count toward the CRC.
        if (a < dwStart || a >= dwEnd)
            continue;
        // Gaps before this byte are filled with 0xFF. A byte whose address lies behind dwNext, as
        // in unsorted or overlapping lists, is still added and still moves dwNext on by one.
        for (; dwNext < a; ++dwNext)
            wCrc = Crc16Update(wCrc, 0xFF);
        wCrc = Crc16Update(wCrc, b);
        ++dwNext;
    }
    // The tail from the last byte up to dwEnd is filled with 0xFF too, so an empty window still
    // hashes its full length.
    for (; dwNext < dwEnd; ++dwNext)
        wCrc = Crc16Update(wCrc, 0xFF);
    return wCrc;
}

class StartFlash : public ::testing::Test {
protected:
    void TearDown() override { g_dwStartFlash = 0x1D010000; }
};

} // namespace

TEST(Crc16, TableAndCheckValue) {
    EXPECT_EQ(g_awCrc16Table[1], 0x1021);
    EXPECT_EQ(g_awCrc16Table[2], 0x2042);
    EXPECT_EQ(g_awCrc16Table[255], 0x1EF0);
    const BYTE check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16Buffer(check, sizeof check), 0x31C3);
    // Chaining two calls through the seed must equal one call over the whole buffer, and
    // Crc16Repeat must equal a buffer of repeated bytes.
    EXPECT_EQ(Crc16Buffer(check + 4, 5, Crc16Buffer(check, 4)), 0x31C3);
    EXPECT_EQ(Crc16Repeat(0xFF, 3, 0), Crc16Buffer(Bytes(3, 0xFF).data(), 3));
}

TEST(Walker, ChunksNeverCrossTheChunkSizeNorABlock) {
    CHexFile hex;
    AddBlocks(hex, {{0x1D000100, Counting(0x2000)}});
    // Chunks end at multiples of the chunk size: 0x2000 bytes from 0x1D000100 give 0xF00 up to
    // 0x1D001000, one full 0x1000, and the last 0x100.
    EXPECT_EQ(Chunks(hex, 4096),
              (std::vector<Chunk>{
                  {0x1D000100, 0xF00, 0}, {0x1D001000, 0x1000, 0}, {0x1D002000, 0x100, 0}}));
    hex.RemoveAll();
    AddBlocks(hex, {{0x1D00000E, Counting(5)}, {0x1D000020, {}}, {0x1D000030, Counting(1)}});
    // Five bytes from 0x1D00000E split at 0x1D000010 into 2 and 3, and the empty block still
    // yields a zero-length chunk with its own index.
    EXPECT_EQ(Chunks(hex, 16),
              (std::vector<Chunk>{
                  {0x1D00000E, 2, 0}, {0x1D000010, 3, 0}, {0x1D000020, 0, 1}, {0x1D000030, 1, 2}}));
    // A size that is not a power of two is taken down to one: 24 -> 16.
    EXPECT_EQ(Chunks(hex, 24), Chunks(hex, 16));

    CHexFileRead walker(&hex);
    BYTE buffer[16];
    DWORD dwAddress = 1, nLength = 1;
    int nBlock = 7;
    // A zero chunk size makes ReadBlock return false at once and set nLength to 0.
    EXPECT_FALSE(walker.ReadBlock(buffer, 0, dwAddress, nLength, &nBlock));
    EXPECT_EQ(nLength, 0u);
    while (walker.ReadBlock(buffer, 16, dwAddress, nLength, &nBlock)) {
    }
    // After the end, the address points one past the last byte, 0x1D000030 + 1.
    EXPECT_EQ(dwAddress, 0x1D000031u);
    EXPECT_EQ(nBlock, 2); // left as the last chunk set it
}

TEST(Walker, BytesInListOrderSkippingEmptyBlocks) {
    CHexFile hex;
    AddBlocks(hex, {{0x20, {7, 8}}, {0x10, {}}, {0x08, {9}}});
    CHexFileRead walker(&hex);
    std::vector<std::pair<DWORD, BYTE>> got;
    BYTE b;
    DWORD a;
    while (walker.ReadByte(b, a))
        got.emplace_back(a, b);
    // Bytes come in list order, not address order, and the empty block at 0x10 yields nothing.
    EXPECT_EQ(got, (std::vector<std::pair<DWORD, BYTE>>{{0x20, 7}, {0x21, 8}, {0x08, 9}}));
    EXPECT_EQ(a, 0x09u);
    // Reset starts the walk over at the first block.
    walker.Reset();
    ASSERT_TRUE(walker.ReadByte(b, a));
    EXPECT_EQ(a, 0x20u);
}

TEST(Walker, WithoutImageThrows) {
    CHexFileRead walker;
    BYTE b;
    DWORD a, n;
    EXPECT_THROW(walker.ReadByte(b, a), std::logic_error);
    EXPECT_THROW(walker.ReadBlock(&b, 1, a, n), std::logic_error);
    EXPECT_THROW(walker.Crc16(0x1D080000), std::logic_error);
}

TEST_F(StartFlash, Crc16CoversTheWindowWithFFInGaps) {
    const DWORD S = g_dwStartFlash;
    CHexFile hex;
    CHexFileRead walker(&hex);
    // An empty image over a 100-byte window gives the CRC of 100 bytes of 0xFF, and an end at or
    // below the start gives 0.
    EXPECT_EQ(walker.Crc16(S + 100), Crc16Repeat(0xFF, 100, 0));
    EXPECT_EQ(walker.Crc16(S), 0);
    EXPECT_EQ(walker.Crc16(S - 1), 0);

    // Only S..S+3 lies in the window: the block at S-4 ends just before it, S+1 holds 0x5A, and
    // S+200 is past the end, giving FF 5A FF FF.
    AddBlocks(hex, {{S - 4, {1, 2, 3, 4}}, {S + 1, {0x5A}}, {S + 200, {6}}});
    const BYTE expect[] = {0xFF, 0x5A, 0xFF, 0xFF};
    EXPECT_EQ(walker.Crc16(S + 4), Crc16Buffer(expect, 4));

    BYTE b;
    DWORD a;
    // Crc16 leaves this walker at the end, so ReadByte then fails with the address one past the
    // last block's byte.
    EXPECT_FALSE(walker.ReadByte(b, a)); // left at the end
    EXPECT_EQ(a, S + 201);
}

TEST_F(StartFlash, Crc16EqualsTheByteWalkOnAnyImage) {
    // Unsorted and overlapping lists too, and blocks across the window ends.
    std::mt19937 rng(3);
    g_dwStartFlash = 0x1000;
    for (int round = 0; round < 3000; ++round) {
        CHexFile hex;
        const int n = static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k) {
            // Blocks start up to 0x100 below the window start and the end varies around that
            // start, so blocks often straddle both edges and some windows are empty.
            const DWORD dwAddress = 0xF00 + rng() % 0x300;
            const Bytes data = Counting(rng() % 0x120, static_cast<BYTE>(rng()));
            hex.AddBlock(dwAddress, data.data(), static_cast<DWORD>(data.size()), false);
        }
        if (round % 50 == 0) { // a block running past 0xFFFFFFFF into the window
            // With the start at 0, the 40 bytes from 0xFFFFFFF0 have their last 24 past
            // 0xFFFFFFFF, wrapping to 0..0x17.
            g_dwStartFlash = 0;
            const Bytes data = Counting(40);
            hex.AddBlock(0xFFFFFFF0, data.data(), 40, false);
        }
        const DWORD dwEnd = 0xF80 + rng() % 0x300;
        CHexFileRead walker(&hex);
        ASSERT_EQ(walker.Crc16(dwEnd), WalkCrc(hex, dwEnd)) << "round " << round;
        // The wrap case set the start to 0, so each round puts it back.
        g_dwStartFlash = 0x1000;
    }
}

TEST_F(StartFlash, UpperAddress) {
    struct Case {
        BlockList blocks;
        bool found;
        DWORD upper;
    };
    // The result follows list order rather than address order and skips empty blocks and blocks
    // outside flash. A block that runs past 0x1D07FFFF is cut at that address, while one that
    // starts below the start but reaches into it counts.
    const Case cases[] = {
        {{{0x1D010000, Counting(0x100)}, {0x1FC00000, Counting(0x10)}}, true, 0x1D0100FF},
        {{{0x1D07FF00, Counting(0x200)}}, true, 0x1D07FFFF},
        {{{0x1FC00000, Counting(0x10)}}, false, 0},
        {{{0x1D000000, Counting(0x10)}}, false, 0},                // below the start
        {{{0x1D00FFF0, Counting(0x20)}}, true, 0x1D01000F},        // reaches into it
        {{{0x1D020000, {}}, {0x1D010000, {1}}}, true, 0x1D010000}, // list order decides
        {{{0, {}}}, false, 0},                                     // an empty image uses no flash
    };
    for (const Case& c : cases) {
        CHexFile hex;
        AddBlocks(hex, c.blocks);
        DWORD dwUpper = 0;
        EXPECT_EQ(hex.GetUpperAddress(dwUpper), c.found) << std::hex << c.blocks[0].first;
        if (c.found) {
            EXPECT_EQ(dwUpper, c.upper) << std::hex << c.blocks[0].first;
        }
    }
}
