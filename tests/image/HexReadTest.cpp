/*
 * Tests the HEX reader: HexToUInt on short wide strings, a table of record texts each with the
 * expected result, error message and blocks, and a few stand-alone checks. The table runs through
 * one parameterized test that compares Read's return, GetError and the blocks as plain
 * address/byte pairs. Because every case pins all three, success and failure output are both
 * fixed. Further tests cover repeated reads into one image, every record byte count, and opening
 * files through CHexSource.
 */
#include "ImageTestUtil.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

// Leading blanks and tabs are skipped, and a blank or tab ends the number. Any other non-hex
// character gives 0, so "0x10" and "12g" both give 0. Empty or blank-only text gives 0, and nine
// digits keep only the low 32 bits (0x123456789 -> 0x23456789).
TEST(HexToUInt, ParsesAsTheSettingsAndPairsNeed) {
    const std::pair<const wchar_t*, DWORD> cases[] = {
        {L"1D010000", 0x1D010000},
        {L"  ff", 0xFF},
        {L"12 34", 0x12},
        {L"0x10", 0},
        {L"", 0},
        {L"\t1a", 0x1A},
        {L"123456789", 0x23456789},
        {L"12g", 0},
        {L"   ", 0},
        {L"BFC00000\t", 0xBFC00000},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(HexToUInt(text), value) << "\"" << std::string(text, text + wcslen(text)) << "\"";
}

struct ReadCase {
    const char* name;
    std::string text;
    const wchar_t* error; // empty: Read succeeds
    // The blocks, as address/byte pairs in list order, that Read must leave, even when it fails.
    BlockList blocks;
};

class HexReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HexReadCases, GivesTheBlocksAndMessage) {
    const ReadCase& c = GetParam();
    CHexFile hex;
    // An empty error string marks a case that must succeed, so the expected return comes from its
    // first character.
    EXPECT_EQ(hex.Read(c.text), *c.error == 0);
    EXPECT_EQ(hex.GetError(), c.error);
    EXPECT_EQ(Blocks(hex), c.blocks);
}

const std::string CRLF = "\r\n";
// B starts at 4, right where A's four bytes end, so the two join; C at 0x100 stays a block of its
// own.
const std::string A = Data(0x0000, {1, 2, 3, 4});
const std::string B = Data(0x0004, {5, 6});
const std::string C = Data(0x0100, {7});

// Each case is named by its name field. The cases pin that empty input still gives one empty block
// at 0 and that each kind of bad input has its own message. After the end-of-file record, later
// records are dropped, but stray text right after it or a record with a bad checksum still fails.
INSTANTIATE_TEST_SUITE_P(
    Read, HexReadCases,
    ::testing::Values(
        ReadCase{"EmptyInput", "", L"", {{0, {}}}},
        ReadCase{"OnlyEndOfFile", kEof + CRLF, L"", {{0, {}}}},
        ReadCase{"LinearAddress",
                 Upper(0x1D00) + CRLF + A + CRLF + kEof + CRLF,
                 L"",
                 {{0x1D000000, {1, 2, 3, 4}}}},
        ReadCase{
            "SegmentAddress", Rec(2, 0, {0x10, 0x00}) + "\n" + C + "\n", L"", {{0x10100, {7}}}},
        ReadCase{
            "ContinuingRecordsInAnyOrderJoin", B + "\n" + A + "\n", L"", {{0, {1, 2, 3, 4, 5, 6}}}},
        ReadCase{"OutOfOrderRecordsAreSorted",
                 C + "\n" + A + "\n",
                 L"",
                 {{0, {1, 2, 3, 4}}, {0x100, {7}}}},
        ReadCase{"RecordsWithoutLineEnds", A + B + C, L"", {{0, {1, 2, 3, 4, 5, 6}}, {0x100, {7}}}},
        ReadCase{"LowerCaseDigits", ":0400000001020304f2\n", L"", {{0, {1, 2, 3, 4}}}},
        ReadCase{"SameAddressTwice",
                 A + "\n" + C + "\n" + A + "\n",
                 L"Invalid File, Overload Address",
                 {{0, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}, {0x100, {7}}}},
        ReadCase{"BlankBeforeRecord", " " + A, L"Bad File format", {{0, {}}}},
        ReadCase{"BlankAsFirstCharOfPair", ": 400000001020304F2", L"Bad File format", {{0, {}}}},
        ReadCase{
            "StrayTextBetweenRecords", A + "\nxx\n" + B, L"Bad File format", {{0, {1, 2, 3, 4}}}},
        ReadCase{"ChecksumOffByOne", ":0400000001020304F3\n", L"Sumcheck Error", {{0, {}}}},
        ReadCase{"CutInsideRecord", A + "\n:04000000010", L"ReadFile Error", {{0, {1, 2, 3, 4}}}},
        ReadCase{"CutAfterColon", ":", L"ReadFile Error", {{0, {}}}},
        ReadCase{"RecordCutByLineEnd", ":040000\r\n", L"Bad File format", {{0, {}}}},
        ReadCase{"RecordCutByColon", ":0400:00001020304F2", L"Bad File format", {{0, {}}}},
        ReadCase{"EndOfFileThenLineEnds", A + "\n" + kEof + "\r\n\r\n\n", L"", {{0, {1, 2, 3, 4}}}},
        ReadCase{"RecordAfterEndOfFileIsDropped",
                 A + "\n" + kEof + "\n" + C + "\n" + "junk",
                 L"",
                 {{0, {1, 2, 3, 4}}}},
        ReadCase{"TextAfterEndOfFileFails",
                 A + "\n" + kEof + "\nxyz",
                 L"Bad File format",
                 {{0, {1, 2, 3, 4}}}},
        ReadCase{"BadRecordAfterEndOfFileFails",
                 kEof + "\n:0400000001020304F3",
                 L"Sumcheck Error",
                 {{0, {}}}},
        ReadCase{"LoneDigitAtEndIsTheEnd", A + "\nF", L"", {{0, {1, 2, 3, 4}}}},
        ReadCase{"TwoDigitsAtEndAreBad", A + "\nFF", L"Bad File format", {{0, {1, 2, 3, 4}}}},
        ReadCase{"ZeroCountRecordLeavesEmptyBlock",
                 A + "\n" + Data(0x0200, {}) + "\n",
                 L"",
                 {{0, {1, 2, 3, 4}}, {0x200, {}}}},
        ReadCase{"ZeroCountRecordInTheMiddleVanishes",
                 A + Data(0x0200, {}) + C,
                 L"",
                 {{0, {1, 2, 3, 4}}, {0x100, {7}}}},
        // The second character of a pair is not checked: a blank or a zero
        // byte ends the pair's text after its first digit, anything else
        // makes the pair 0.
        ReadCase{"BlankAsSecondCharOfPair", ":010000005 FA", L"", {{0, {5}}}},
        ReadCase{"ZeroByteAsSecondCharOfPair", std::string(":010000005\0FA", 13), L"", {{0, {5}}}},
        ReadCase{"LetterAsSecondCharOfPair", ":010000005GFF", L"", {{0, {0}}}},
        // An address record without data bytes takes what the record before
        // left in the record buffer (here 1D 00).
        ReadCase{"ShortAddressRecordReusesRecordBuffer",
                 Data(0x0000, {0x1D, 0x00}) + ":00000004FC" + Data(0x0010, {9}),
                 L"",
                 {{0x00000000, {0x1D, 0x00}}, {0x1D000010, {9}}}},
        // A failed read keeps the blocks as gathered: neither joined nor sorted.
        ReadCase{"FailureKeepsGatheredBlocks",
                 C + B + A + ":00000001FE",
                 L"Sumcheck Error",
                 {{0x100, {7}}, {4, {5, 6}}, {0, {1, 2, 3, 4}}}},
        ReadCase{"TypesThreeAndFiveIgnored",
                 Rec(3, 0, {0, 0, 0, 0}) + Rec(5, 0, {0x1D, 0, 0, 0}) + A,
                 L"",
                 {{0, {1, 2, 3, 4}}}},
        ReadCase{"AddressWrapsAt32Bits",
                 Upper(0xFFFF) + Data(0xFFFE, {1, 2}) + Upper(0) + Data(0, {3}),
                 L"",
                 {{0xFFFFFFFE, {1, 2, 3}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexRead, EmptiesTheMessageAndAppendsToTheImage) {
    // Read does not clear the image: the second read appends to what the failed first read left,
    // while the error message is reset.
    CHexFile hex;
    EXPECT_FALSE(hex.Read(std::string("x")));
    EXPECT_TRUE(hex.Read(C));
    EXPECT_EQ(hex.GetError(), L"");
    // The failed read left an empty block at 0; it joins with nothing.
    EXPECT_EQ(Blocks(hex), (BlockList{{0, {}}, {0x100, {7}}}));
    // RemoveAll leaves no blocks at all, unlike Read on empty input, which gives one empty block
    // at 0.
    hex.RemoveAll();
    EXPECT_TRUE(hex.m_blocks.empty());
}

TEST(HexRead, LargeRecordsAndAllByteCounts) {
    // Every count from 0 to 255 in one file, one address range after another.
    std::string text;
    BlockList expected;
    DWORD dwAt = 0;
    // Each record starts one byte past the end of the one before, so no two records join and each
    // count becomes its own block.
    for (unsigned n = 1; n < 256; ++n) {
        text += Data(static_cast<WORD>(dwAt), Counting(n, static_cast<BYTE>(n))) + "\n";
        dwAt += n + 1; // leave a gap of one byte
    }
    // The addresses reach 1+2+...+255 plus 255 gaps = 32640 + 255 = 32895 (0x807F), under 64 KiB,
    // so no upper-address record is needed.
    ASSERT_LT(dwAt, 0x10000u);
    CHexFile hex;
    ASSERT_TRUE(hex.Read(text)) << std::string(hex.GetError().begin(), hex.GetError().end());
    ASSERT_EQ(hex.m_blocks.size(), 255u);
    EXPECT_EQ(hex.m_blocks[254].size, 255u);
    // The last block holds 255 bytes counting up from 255, so byte 254 is (255 + 254) mod 256 =
    // 253.
    EXPECT_EQ(hex.m_blocks[254].data[254], static_cast<BYTE>(255 + 254));
}

// OpenFile failures set GetLastError: a missing path gives ERROR_FILE_NOT_FOUND and a folder gives
// ERROR_ACCESS_DENIED. An empty file opens and reads as success with one empty block at 0.
TEST(HexSource, OpenFileReportsTheCause) {
    CHexSource src;
    EXPECT_FALSE(src.OpenFile("/nonexistent-folder/x.hex"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(src.Bytes().empty());
    EXPECT_FALSE(src.OpenFile("/"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(src.OpenFile("/dev/null"));
    CHexFile hex;
    EXPECT_TRUE(hex.Read(src));
    EXPECT_EQ(Blocks(hex), (BlockList{{0, {}}}));
}
