// Real PIC32 HEX files that nobody on this project wrote: their blocks (as an
// independent reader gives them) and a write/read round trip of each.
#include "ImageTestUtil.h"

#include "image/Crc16.h"
#include "image/HexWriter.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

struct FileFacts {
    const char* name;
    // Pairs are kept in the order Read leaves the blocks, so the comparison checks sorting and
    // joining as well as sizes.
    std::vector<std::pair<DWORD, DWORD>> blocks; // address, size
    WORD crc;                                    // CRC-16 of all block bytes in order
};

const FileFacts kFiles[] = {
    {"EXAMPLE_MX1.hex", {{0x1FC00000, 0x120}, {0x1FC00200, 0x944}, {0x1FC00BF0, 0x10}}, 0xCFA4},
    {"FUBARINO_MINI_USB.hex",
     {{0x1D01F000, 0x958}, {0x1FC00000, 0x120}, {0x1FC00200, 0x9D4}, {0x1FC00BF0, 0x10}},
     0x7DBD},
    {"FUBARINO_SD_512K_USB.hex",
     {{0x1FC00000, 0x120}, {0x1FC004A0, 0x133C}, {0x1FC02FF0, 0x10}},
     0x679F},
    {"MICROCHIP_MZ_STARTER_KIT.hex",
     {{0x1FC00000, 0x1A0}, {0x1FC004B0, 0x1B60}, {0x1FC0FFC0, 0x10}, {0x1FC0FFDC, 0x4}},
     0x504A},
    {"MPIDE-bootloader-Max32.X.production.hex",
     {{0x1FC00000, 0x10C}, {0x1FC00498, 0x8E4}, {0x1FC02FF0, 0x10}},
     0xF7A1},
    {"MPIDE-bootloader-Uno32.X.production.hex",
     {{0x1FC00000, 0x10C}, {0x1FC00498, 0x8E8}, {0x1FC02FF4, 0xC}},
     0xDDAE},
    {"Olimex_PIC32_Pinguino.hex",
     {{0x1FC00000, 0x120}, {0x1FC004A0, 0x1368}, {0x1FC02FF4, 0xC}},
     0xEA36},
    {"UBW32_MX795_USB.hex",
     {{0x1FC00000, 0x120}, {0x1FC004A0, 0x137C}, {0x1FC02FF0, 0x10}},
     0x802A},
};

std::filesystem::path TestFile(const char* name) {
    return std::filesystem::path(QUORVEL_TESTDATA) / "pic32-hex" / name;
}

std::string Narrow(const std::wstring& s) {
    // Each wide character is cast to char, so only ASCII text comes through unchanged.
    return std::string(s.begin(), s.end());
}

// A scratch folder removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char templ[] = "/tmp/quorvel-image-XXXXXX";
        // mkdtemp replaces the six X in the template with a unique suffix and creates the folder;
        // path copies the result while templ is still alive.
        path = mkdtemp(templ);
    }
    // remove_all deletes the folder together with everything the test wrote into it.
    ~TempDir() { std::filesystem::remove_all(path); }
};

} // namespace

TEST(RealFiles, ReadAsAnIndependentReaderDoes) {
    for (const FileFacts& f : kFiles) {
        SCOPED_TRACE(f.name);
        CHexSource src;
        ASSERT_TRUE(src.OpenFile(TestFile(f.name))) << GetLastError();
        CHexFile hex;
        ASSERT_TRUE(hex.Read(src)) << Narrow(hex.GetError());
        std::vector<std::pair<DWORD, DWORD>> layout;
        WORD wCrc = 0;
        for (const _MEMBLK& blk : hex.m_blocks) {
            layout.emplace_back(blk.address, blk.size);
            // The CRC is chained across blocks, each call seeded with the previous result. It
            // therefore covers all block bytes in list order, with the gaps between blocks left
            // out.
            wCrc = Crc16Buffer(blk.data, blk.size, wCrc);
        }
        EXPECT_EQ(layout, f.blocks);
        EXPECT_EQ(wCrc, f.crc);
    }
}

TEST(RealFiles, WriteAndReadBackGiveTheSameImage) {
    TempDir dir;
    for (const FileFacts& f : kFiles) {
        SCOPED_TRACE(f.name);
        CHexSource src;
        ASSERT_TRUE(src.OpenFile(TestFile(f.name)));
        CHexFile hex;
        ASSERT_TRUE(hex.Read(src));
        const std::filesystem::path out = dir.path / f.name;
        // The round trip goes through a real file, read back by the same CHexSource path the
        // originals took.
        ASSERT_TRUE(WriteHexFile(hex, out)) << GetLastError();
        CHexSource written;
        ASSERT_TRUE(written.OpenFile(out));
        CHexFile back;
        ASSERT_TRUE(back.Read(written)) << Narrow(back.GetError());
        EXPECT_EQ(Blocks(back), Blocks(hex));
    }
}

TEST(HexWriter, RecordsAddressRecordsAndLineEnds) {
    CHexFile hex;
    AddBlocks(hex, {{0x1D00FFF8, Counting(0x1C)}, {0x20, {}}});
    // Records never cross a 64 KiB boundary: 0x1C bytes from 0x1D00FFF8 give 8 bytes below
    // 0x1D010000, then a new upper-address record, then 16 and 4 bytes. Blocks are written in list
    // order, so the empty block at 0x20 comes last, after an upper-address record of 0 and its own
    // zero-count data record. Each line ends in CRLF and the text closes with the end-of-file
    // record.
    EXPECT_EQ(FormatHex(hex), Upper(0x1D00) + "\r\n" +                     //
                                  Data(0xFFF8, Counting(8)) + "\r\n" +     // up to 64 KiB
                                  Upper(0x1D01) + "\r\n" +                 //
                                  Data(0x0000, Counting(16, 8)) + "\r\n" + //
                                  Data(0x0010, Counting(4, 24)) + "\r\n" + //
                                  Upper(0x0000) + "\r\n" + Data(0x0020, {}) + "\r\n" + kEof +
                                  "\r\n");
    CHexFile back;
    ASSERT_TRUE(back.Read(FormatHex(hex)));
    // Reading back sorts the blocks, so the empty block at 0x20 comes first even though it was
    // written last.
    EXPECT_EQ(Blocks(back), (BlockList{{0x20, {}}, {0x1D00FFF8, Counting(0x1C)}}));

    CHexFile empty;
    // An empty image still formats to text that Read accepts.
    ASSERT_TRUE(back.Read(FormatHex(empty)));
}

TEST(HexWriter, WriteFailureLeavesNoFile) {
    CHexFile hex;
    AddBlocks(hex, {{0, {1}}});
    // A failed write sets the error code and leaves nothing behind.
    EXPECT_FALSE(WriteHexFile(hex, "/nonexistent-folder/out.hex"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    TempDir dir;
    const std::filesystem::path target = dir.path / "sub";
    std::filesystem::create_directory(target); // a folder where the file should go
    EXPECT_FALSE(WriteHexFile(hex, target));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_directory(target));
    // The folder holds one entry, the sub folder itself, so no temporary or partial file was left
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}
