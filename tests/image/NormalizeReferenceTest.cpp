// The image's fast join/sort and page alignment against direct, slow
// transcriptions of the pairwise algorithms, on many random block lists.
#include "ImageTestUtil.h"

#include "image/HexFileRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

struct RefBlock {
    DWORD address;
    Bytes data;
    DWORD Size() const { return static_cast<DWORD>(data.size()); }
};
using RefList = std::vector<RefBlock>;

// Join: first pair (i, j), i != j, where i ends where j starts; restart.
void RefJoin(RefList& b) {
    for (bool bJoined = true; bJoined;) {
        bJoined = false;
        for (size_t i = 0; i < b.size() && !bJoined; ++i)
            for (size_t j = 0; j < b.size() && !bJoined; ++j)
                if (i != j && DWORD(b[i].address + b[i].Size()) == b[j].address) {
                    b[i].data.insert(b[i].data.end(), b[j].data.begin(), b[j].data.end());
                    b.erase(b.begin() + static_cast<long>(j));
                    bJoined = true;
                }
    }
}

// Sort: repeatedly take the first block with the lowest address.
void RefSort(RefList& b) {
    RefList sorted;
    while (!b.empty()) {
        size_t k = 0;
        for (size_t i = 1; i < b.size(); ++i)
            if (b[i].address < b[k].address)
                k = i;
        sorted.push_back(b[k]);
        b.erase(b.begin() + static_cast<long>(k));
    }
    b = sorted;
}

bool RefOverlap(const RefList& b) {
    for (size_t j = 0; j < b.size(); ++j)
        for (size_t l = 0; l < b.size(); ++l)
            if (j != l && b[l].address >= b[j].address &&
                b[l].address < DWORD(b[j].address + b[j].Size()))
                return true;
    return false;
}

void RefAlignPages(RefList& b, DWORD lo, DWORD hi) {
    const DWORD P = 0x1000;
    for (size_t i = 0; i < b.size();) {
        RefBlock& blk = b[i];
        if (blk.address < lo || blk.address >= hi) {
            ++i;
            continue;
        }
        if (blk.address % P) {
            const DWORD s = blk.address / P * P;
            blk.data.insert(blk.data.begin(), blk.address - s, 0xFF);
            blk.address = s;
        }
        if (i + 1 < b.size()) {
            const DWORD last = blk.address + blk.Size() - 1;
            if (last / P == b[i + 1].address / P) {
                blk.data.resize(b[i + 1].address - blk.address, 0xFF);
                RefJoin(b);
                RefSort(b);
                i = 0;
                continue;
            }
        }
        if (blk.Size() % P)
            blk.data.resize((blk.Size() / P + 1) * P, 0xFF);
        ++i;
    }
}

// Addresses and sizes only, for failure messages.
std::string Layout(const BlockList& list) {
    std::string s;
    char buf[40];
    for (const auto& [a, d] : list) {
        std::snprintf(buf, sizeof buf, " %X+%zX", a, d.size());
        s += buf;
    }
    return s;
}

BlockList ToList(const RefList& b) {
    BlockList list;
    for (const RefBlock& blk : b)
        list.emplace_back(blk.address, blk.data);
    return list;
}

RefList RandomBlocks(std::mt19937& rng, DWORD dwBase, DWORD nSpan, unsigned nMaxSize) {
    RefList b(std::uniform_int_distribution<int>(0, 12)(rng));
    for (RefBlock& blk : b) {
        blk.address = dwBase + std::uniform_int_distribution<DWORD>(0, nSpan - 1)(rng);
        blk.data = Counting(std::uniform_int_distribution<unsigned>(0, nMaxSize)(rng),
                            static_cast<BYTE>(rng()));
    }
    return b;
}

CHexFile& Load(CHexFile& hex, const RefList& b) {
    hex.RemoveAll();
    AddBlocks(hex, ToList(b));
    return hex;
}

} // namespace

TEST(NormalizeReference, SameBlocksAndVerdictOnRandomLists) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 20000; ++round) {
        // Small spans make touching, equal and empty blocks common; the
        // second kind runs across 0xFFFFFFFF.
        const bool bWrap = round % 5 == 0;
        RefList ref = RandomBlocks(rng, bWrap ? 0xFFFFFFE0 : 0, bWrap ? 48 : 40, 8);
        CHexFile hex;
        Load(hex, ref);
        const bool bOk = hex.Normalize();
        RefJoin(ref);
        RefSort(ref);
        ASSERT_EQ(Blocks(hex), ToList(ref)) << "round " << round;
        ASSERT_EQ(bOk, !RefOverlap(ref)) << "round " << round;
    }
}

TEST(NormalizeReference, SameBlocksOnLongLists) {
    // Hundreds of blocks, in any order: the sort takes another road there.
    std::mt19937 rng(11);
    for (int round = 0; round < 12; ++round) {
        RefList ref(600 + rng() % 400);
        for (RefBlock& blk : ref) {
            blk.address = 0x1D000000 + DWORD(rng() % 0x4000) * (round % 2 ? 1 : 8);
            blk.data = Counting(rng() % (round % 2 ? 4 : 9), static_cast<BYTE>(rng()));
        }
        if (round % 4 == 2) { // distinct addresses, no overlaps: runs of neighbours
            std::vector<DWORD> slots(ref.size());
            for (size_t k = 0; k < slots.size(); ++k)
                slots[k] = 0x1D000000 + DWORD(16 * k);
            std::shuffle(slots.begin(), slots.end(), rng);
            for (size_t k = 0; k < ref.size(); ++k)
                ref[k] = {slots[k], Counting(rng() % 3 ? 16 : rng() % 16, BYTE(k))};
        }
        if (round % 3 == 0) // mostly descending, as files written backwards are
            std::sort(ref.begin(), ref.end(),
                      [](const RefBlock& a, const RefBlock& b) { return a.address > b.address; });
        CHexFile hex;
        Load(hex, ref);
        const bool bOk = hex.Normalize();
        RefJoin(ref);
        RefSort(ref);
        ASSERT_EQ(Blocks(hex), ToList(ref)) << "round " << round;
        ASSERT_EQ(bOk, !RefOverlap(ref)) << "round " << round;
    }
}

TEST(NormalizeReference, AddBlockMergesOrFails) {
    CHexFile hex;
    AddBlocks(hex, {{0x1D000000, Counting(16)}});
    const Bytes four = {0xA, 0xB, 0xC, 0xD};
    EXPECT_TRUE(hex.AddBlock(0x1D000010, four.data(), 4, true));
    EXPECT_TRUE(hex.AddBlock(0x1CFFFFFC, four.data(), 4, true));
    ASSERT_EQ(hex.m_blocks.size(), 1u);
    EXPECT_EQ(hex.m_blocks[0].address, 0x1CFFFFFCu);
    EXPECT_EQ(hex.m_blocks[0].size, 24u);
    EXPECT_FALSE(hex.AddBlock(0x1D000008, four.data(), 4, true));
    EXPECT_EQ(hex.GetError(), L"Overload Address");
    EXPECT_EQ(hex.m_blocks.size(), 2u); // the new block stays
}

// Page alignment on sorted, joined images (what Read leaves) against the
// block-by-block algorithm, for page-aligned lower bounds (what callers
// pass). Where that algorithm would leave overlapping blocks (a block before
// the window reaching into a widened page, an empty block at the start of a
// widened one), or leaves widened bytes in a block that does not end on a
// page boundary (when a merge joins them to a block that starts below the
// bound, or with a bound inside a page), the result
// must still be free of overlaps, hold every byte at its address and 0xFF
// elsewhere, and end every widened block on a page boundary.
TEST(NormalizeReference, AlignPagesMatchesBlockByBlockWidening) {
    std::mt19937 rng(7);
    int nCompared = 0;
    for (int round = 0; round < 8000; ++round) {
        RefList input = RandomBlocks(rng, 0x1000, 0x5000, round % 3 == 0 ? 0x1800 : 0x300);
        RefJoin(input);
        RefSort(input);
        if (RefOverlap(input))
            continue;
        const DWORD lo = round % 4 == 0 ? 0x1000 + DWORD(rng() % 0x3000) : 0x2000;
        const DWORD hi = round % 2 ? 0x5000 : 0x4000 + DWORD(rng() % 0x3000);

        CHexFile hex;
        Load(hex, input);
        hex.AlignPages(lo, hi);
        const BlockList got = Blocks(hex);

        RefList ref = input;
        RefAlignPages(ref, lo, hi);
        bool bReachesLo = false; // starts below lo, ends at or above it
        for (const RefBlock& blk : input)
            bReachesLo |= blk.address < lo && blk.address + blk.Size() >= lo;
        if (lo % 0x1000 == 0 && !bReachesLo && !RefOverlap(ref)) {
            ASSERT_EQ(got, ToList(ref))
                << "round " << round << " lo " << lo << " hi " << hi
                << "\n in:" << Layout(ToList(input)) << "\n got:" << Layout(got)
                << "\n want:" << Layout(ToList(ref));
            ++nCompared;
            continue;
        }
        RefList check;
        for (const auto& [a, d] : got)
            check.push_back({a, d});
        ASSERT_FALSE(RefOverlap(check)) << "round " << round;
        for (size_t k = 1; k < got.size(); ++k)
            ASSERT_LT(got[k - 1].first, got[k].first) << "round " << round;
        // Every input byte at its address, 0xFF in what was added.
        std::map<DWORD, BYTE> want;
        for (const RefBlock& blk : input)
            for (DWORD k = 0; k < blk.Size(); ++k)
                want[blk.address + k] = blk.data[k];
        for (const auto& [a, d] : got)
            for (DWORD k = 0; k < d.size(); ++k) {
                const auto it = want.find(a + k);
                ASSERT_EQ(d[k], it == want.end() ? 0xFF : it->second) << "round " << round;
                if (it != want.end())
                    want.erase(it);
            }
        ASSERT_TRUE(want.empty()) << "round " << round;
        for (const RefBlock& blk : input) {
            if (blk.address < lo || blk.address >= hi)
                continue;
            for (const auto& [a, d] : got) {
                if (blk.address >= a && blk.address < a + d.size()) {
                    ASSERT_EQ((a + d.size()) % 0x1000, 0u) << "round " << round;
                }
            }
        }
    }
    EXPECT_GT(nCompared, 2000); // the generator must give mostly plain cases
}
