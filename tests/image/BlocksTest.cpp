/*
 * Tests two CHexFile operations on block lists built with the ImageTestUtil helpers. Copy must
 * replace the target's blocks with an independent copy while keeping the target's own error text.
 * AlignPages is run over the window [0x1D000000, 0x1D080000), and each case gives the input blocks
 * and the exact blocks expected afterwards. Blocks that start in the window grow to whole
 * 0x1000-byte pages filled with 0xFF.
 */
#include "ImageTestUtil.h"

#include <gtest/gtest.h>

namespace {

Bytes FF(size_t n) {
    return Bytes(n, 0xFF);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

// Changing src after the copy must not reach dst, and copying dst onto itself must leave it
// unchanged.
TEST(Copy, IsDeepAndKeepsOrderAndMessage) {
    CHexFile src, dst;
    AddBlocks(src, {{0x200, {1, 2}}, {0x100, {3}}});
    dst.m_strError = L"kept";
    AddBlocks(dst, {{0x0, {9}}});
    dst.Copy(src);
    src.m_blocks[0].data[0] = 42;
    EXPECT_EQ(Blocks(dst), (BlockList{{0x200, {1, 2}}, {0x100, {3}}}));
    EXPECT_EQ(dst.GetError(), L"kept");
    dst.Copy(dst);
    EXPECT_EQ(Blocks(dst), (BlockList{{0x200, {1, 2}}, {0x100, {3}}}));
}

struct AlignCase {
    const char* name;
    BlockList in;
    BlockList out;
};

class AlignPagesCases : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AlignPagesCases, WidensToWholePages) {
    CHexFile hex;
    AddBlocks(hex, GetParam().in);
    hex.AlignPages(0x1D000000, 0x1D080000);
    EXPECT_EQ(Blocks(hex), GetParam().out);
}

// The padded cases show that k20 holds 0x20 bytes and k10 holds 0x10, because 0x100 + 0x20 + 0xEE0
// = 0x1000.
const Bytes k20 = Counting(0x20, 1);
const Bytes k10 = Counting(0x10, 0x80);

// In the last case the block at 0x1D07FFF0 is widened to start at 0x1D07F000 and runs to
// 0x1D080010. The block at 0x1D080100 falls inside that last page, so both merge into one block
// that is padded to 0x1D081000, past the window's end.
INSTANTIATE_TEST_SUITE_P(
    AlignPages, AlignPagesCases,
    ::testing::Values(
        AlignCase{
            "OneSmallBlock", {{0x1D000100, k20}}, {{0x1D000000, Cat({FF(0x100), k20, FF(0xEE0)})}}},
        AlignCase{"TwoBlocksInOnePage",
                  {{0x1D000000, k10}, {0x1D000800, k10}},
                  {{0x1D000000, Cat({k10, FF(0x7F0), k10, FF(0x7F0)})}}},
        AlignCase{"StartOutsideTheWindowUnchanged",
                  {{0x1CFFFF00, k20}, {0x1D080010, k10}},
                  {{0x1CFFFF00, k20}, {0x1D080010, k10}}},
        AlignCase{"WholePagesStay", {{0x1D001000, FF(0x2000)}}, {{0x1D001000, FF(0x2000)}}},
        AlignCase{"NeighbourPagesStaySeparate",
                  {{0x1D000010, k10}, {0x1D001010, k10}},
                  {{0x1D000000, Cat({FF(0x10), k10, FF(0xFE0)})},
                   {0x1D001000, Cat({FF(0x10), k10, FF(0xFE0)})}}},
        // A page shared by a block that started outside the window: one
        // block, the earlier bytes kept, 0xFF in the rest of the page.
        AlignCase{"EarlierBlockReachingIntoTheFirstPage",
                  {{0x1CFFFFF0, k20}, {0x1D000800, k10}},
                  {{0x1CFFFFF0, Cat({k20, FF(0x7F0), k10, FF(0x7F0)})}}},
        AlignCase{"WidenedBlockMayReachBeyondHi",
                  {{0x1D07FFF0, k20}, {0x1D080100, k10}},
                  {{0x1D07F000, Cat({FF(0xFF0), k20, FF(0xF0), k10, FF(0xEF0)})}}}),
    [](const auto& info) { return std::string(info.param.name); });
