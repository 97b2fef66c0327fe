/*
 * Checks that the committed example HEX file is byte for byte what BuildExampleImage formats to.
 * It also checks that reading that file back gives two blocks whose gaps can still take a
 * four-byte word without overlap.
 */
#include "ImageTestUtil.h"

#include "examples/ExampleImage.h"
#include "image/HexFileRead.h"
#include "image/HexWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

TEST(ExampleImage, FileMatchesItsGeneratorAndLeavesTheSizePlacesFree) {
    CHexFile generated;
    BuildExampleImage(generated);
    std::ifstream in(std::filesystem::path(QUORVEL_SOURCE_DIR) / "examples/app-1d010000.hex",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), FormatHex(generated));

    CHexFile hex;
    ASSERT_TRUE(hex.Read(text.str()));
    ASSERT_EQ(hex.m_blocks.size(), 2u);
    EXPECT_EQ(hex.m_blocks[0].address, 0x1D010000u);
    EXPECT_EQ(hex.m_blocks[0].size, 0xE00u);
    EXPECT_EQ(hex.m_blocks[1].address, 0x1D011800u);
    EXPECT_EQ(hex.m_blocks[1].size, 0x6800u);
    const BYTE word[4] = {};
    // Each place is tried on a fresh copy, so every word is checked against the read image alone
    // and not against words added in earlier rounds.
    for (DWORD dwPlace : {0x1D0117F0u, 0x1D010E00u, 0x1D010E04u}) {
        CHexFile copy;
        copy.Copy(hex);
        EXPECT_TRUE(copy.AddBlock(dwPlace, word, 4, true)) << std::hex << dwPlace;
    }
    DWORD dwUpper = 0;
    // The upper address is the last byte of the second block: 0x1D011800 + 0x6800 - 1 =
    // 0x1D017FFF.
    ASSERT_TRUE(hex.GetUpperAddress(dwUpper));
    EXPECT_EQ(dwUpper, 0x1D017FFFu);
}
