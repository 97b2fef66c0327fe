// Inputs the fuzzer found interesting: each reads without harm, and a
// successful read leaves sorted, joined, overlap-free blocks that write and
// read back unchanged.
#include "ImageTestUtil.h"

#include "image/HexFileRead.h"
#include "image/HexWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(FuzzCorpus, EveryInputReadsSafely) {
    size_t nFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUORVEL_FUZZ_CORPUS)) {
        SCOPED_TRACE(entry.path().filename().string());
        CHexSource src;
        ASSERT_TRUE(src.OpenFile(entry.path()));
        CHexFile hex;
        const bool bOk = hex.Read(src);
        ++nFiles;
        // A read succeeds exactly when it leaves no error message, and even a failed read leaves
        // at least one block.
        ASSERT_EQ(bOk, hex.GetError().empty());
        ASSERT_FALSE(hex.m_blocks.empty());
        CHexFileRead walker(&hex);
        // The result is discarded; the walk must only finish without harm, on failed reads too.
        walker.Crc16(g_dwStartFlash + 0x100);
        if (!bOk)
            continue;
        const std::vector<_MEMBLK>& b = hex.m_blocks;
        for (size_t k = 1; k < b.size(); ++k) {
            ASSERT_LE(b[k - 1].address, b[k].address);
            // Neighbours must not touch, since a block ending where the next starts should have
            // been joined; the cast keeps the end in 32 bits, so a block ending at 0xFFFFFFFF
            // wraps to 0.
            ASSERT_NE(DWORD(b[k - 1].address + b[k - 1].size), b[k].address);
            const DWORD dwEnd = b[k - 1].address + b[k - 1].size;
            // The overlap check is skipped when the block is empty or its end wrapped past
            // 0xFFFFFFFF, since dwEnd is then not above the start.
            if (dwEnd > b[k - 1].address) {
                ASSERT_LE(dwEnd, b[k].address);
            }
        }
        CHexFile back;
        ASSERT_TRUE(back.Read(FormatHex(hex)));
        EXPECT_EQ(Blocks(back), Blocks(hex));
    }
    EXPECT_GT(nFiles, 0u);
}
