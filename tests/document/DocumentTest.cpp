/*
 * Checks how CQuorvelDoc prepares a loaded hex image for each protocol version. Depending on the
 * version it inserts a program size word, a reset address word and a CRC word into the loaded
 * image, then builds a prepared copy padded with 0xFF to whole pages. CCapture stands in for both
 * the error report and the global log output, so tests can compare error boxes and log text
 * exactly. The fixture's Prepare sets the preferences and g_dwStartFlash, fills m_hexLoaded and
 * calls PrepareImage, as Load does. Fill, Flat and WordAt rebuild the expected bytes independently
 * of the document.
 */
#include "document/QuorvelDoc.h"
#include "image/Crc16.h"
#include "image/HexFileRead.h"
#include "image/HexWriter.h"
#include "platform/Report.h"
#include "ui/logchannel/Format.h"
#include "ui/logchannel/StdOut.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Flash start used by Prepare as g_dwStartFlash; the addresses in the cases are given as offsets
// from it.
constexpr DWORD S = 0x1D010000;

struct _BLOCK {
    DWORD address;
    DWORD size;
};

// Error boxes and log lines, as the user would see them.
class CCapture : public CReport, public CStdOut {
public:
    // Registering as g_pStdOut sends the document's log lines into m_strLog. The destructor clears
    // the pointer so it does not outlive this object.
    CCapture() { g_pStdOut = this; }
    ~CCapture() { g_pStdOut = nullptr; }
    void ErrorBox(const std::wstring& strText) override { m_boxes.push_back(strText); }
    void Progress(const wchar_t*, unsigned, unsigned) override {}
    // Printf forwards to VPrintf, so both entry points append the same formatted text.
    int Printf(const wchar_t* pszFormat, ...) override {
        va_list args;
        va_start(args, pszFormat);
        const int n = VPrintf(pszFormat, args);
        va_end(args);
        return n;
    }
    int VPrintf(const wchar_t* pszFormat, va_list args) override {
        std::wstring strText;
        const int n = FormatV(strText, pszFormat, args);
        m_strLog += strText;
        return n;
    }
    std::vector<std::wstring> m_boxes;
    std::wstring m_strLog;
};

// Byte i of a test block: anything but 0xFF, so padding stands out.
BYTE Pattern(DWORD dwAddress) {
    // The result is at most 250, so it is never 0xFF. For example, address 0 gives 3 and address
    // 36 gives 255 % 251 = 4.
    return static_cast<BYTE>((dwAddress * 7 + 3) % 251);
}

void Fill(CHexFile& hex, const std::vector<_BLOCK>& blocks) {
    // Emptying the image first lets Prepare refill the same m_hexLoaded for each case without
    // keeping earlier blocks.
    hex.RemoveAll();
    for (const _BLOCK& b : blocks) {
        std::vector<BYTE> data(b.size);
        for (DWORD i = 0; i < b.size; ++i)
            data[i] = Pattern(b.address + i);
        hex.AddBlock(b.address, data.data(), b.size, true);
    }
}

// The bytes of [dwLow, dwHigh) as the image holds them, 0xFF where it holds none.
std::vector<BYTE> Flat(const CHexFile& hex, DWORD dwLow, DWORD dwHigh) {
    // Callers pass dwLow <= dwHigh. Where blocks overlap, a later block's bytes overwrite an
    // earlier block's bytes.
    std::vector<BYTE> bytes(dwHigh - dwLow, 0xFF);
    for (const _MEMBLK& b : hex.m_blocks)
        for (DWORD i = 0; i < b.size; ++i)
            if (b.address + i >= dwLow && b.address + i < dwHigh)
                bytes[b.address + i - dwLow] = b.data[i];
    return bytes;
}

DWORD WordAt(const CHexFile& hex, DWORD dwAddress) {
    const std::vector<BYTE> b = Flat(hex, dwAddress, dwAddress + 4);
    // Bytes are read little-endian, so 00 00 01 1D gives 0x1D010000. b[3] is widened to DWORD
    // before the 24-bit shift because a promoted int with its top bit set would overflow.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<DWORD>(b[3]) << 24;
}

std::vector<_BLOCK> Blocks(const CHexFile& hex) {
    std::vector<_BLOCK> blocks;
    for (const _MEMBLK& b : hex.m_blocks)
        blocks.push_back({b.address, b.size});
    return blocks;
}

// Needed by EXPECT_EQ on vectors of _BLOCK.
bool operator==(const _BLOCK& a, const _BLOCK& b) {
    return a.address == b.address && a.size == b.size;
}

std::wstring Hex8(DWORD dw) {
    wchar_t buf[16];
    // Eight uppercase digits with a 0x prefix, for example 0x1D0117F0, the form the document's log
    // lines use.
    swprintf(buf, 16, L"0x%08X", dw);
    return buf;
}

class Document : public ::testing::Test {
protected:
    // Prepares blocks for a version, as Load does after a successful read.
    bool Prepare(int nVersion, const std::vector<_BLOCK>& blocks,
                 const wchar_t* pszResetAddr = L"1D010000") {
        m_doc.m_dlgPref.m_Version = nVersion;
        m_doc.m_dlgPref.m_ResetAddr = pszResetAddr;
        g_dwStartFlash = S;
        Fill(m_doc.m_hexLoaded, blocks);
        return m_doc.PrepareImage();
    }

    CCapture m_out;
    // m_out is declared first, so it is constructed before the document that keeps a pointer to it
    // and is destroyed after that document.
    CQuorvelDoc m_doc{_SETTINGS{}, &m_out};
};

} // namespace

// Versions 1 and 2: where the words go, what the CRC covers, which pages the
// prepared copy holds.
TEST_F(Document, InsertsSizeResetAddressAndCrc) {
    // Worked v1 case: the last byte is S+0x27FF, so the size is 0x2800 and the CRC goes to
    // (S+0x27FF+8)&~3 = S+0x2804. That CRC word lies in page S+0x2000, so pages [S, S+0x3000) are
    // prepared. In the v2 case the boot flash block lies outside [S, 0x1D080000) and is kept
    // unpadded.
    const struct {
        const char* name;
        int nVersion;
        std::vector<_BLOCK> blocks;
        DWORD dwUpper, dwSizeAddr, dwCrcAddr;
        std::vector<_BLOCK> prepared;
    } cases[] = {
        {"v1 two blocks",
         1,
         {{S, 0x1000}, {S + 0x1800, 0x1000}},
         S + 0x27FF,
         S + 0x17F0,
         S + 0x2804,
         {{S, 0x3000}}},
        {"v1 CRC address rounded down",
         1,
         {{S, 0x1000}, {S + 0x1800, 0xBFE}},
         0x1D0123FD,
         S + 0x17F0,
         0x1D012404,
         {{S, 0x3000}}},
        {"v2 with boot flash",
         2,
         {{S + 0x1000, 0x20}, {0x1FC00000, 0x10}},
         S + 0x101F,
         S + 0xE00,
         S + 0x1024,
         {{S, 0x2000}, {0x1FC00000, 0x10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The captured log accumulates across cases, so it is cleared for each one.
        m_out.m_strLog.clear();
        ASSERT_TRUE(Prepare(c.nVersion, c.blocks));
        EXPECT_TRUE(m_out.m_boxes.empty());
        // The size counts S through the upper address inclusive, so S+0x27FF gives 0x2800.
        const DWORD dwSize = c.dwUpper - S + 1;
        EXPECT_EQ(WordAt(m_doc.m_hexLoaded, c.dwSizeAddr), dwSize);

        // The CRC of [S, S + size) with the inserted words, 0xFF in gaps.
        CHexFile expected;
        Fill(expected, c.blocks);
        BYTE abSize[4] = {BYTE(dwSize), BYTE(dwSize >> 8), BYTE(dwSize >> 16), BYTE(dwSize >> 24)};
        expected.AddBlock(c.dwSizeAddr, abSize, 4, true);
        std::wstring strLog = L"Added program size at " + Hex8(c.dwSizeAddr) + L" size=" +
                              std::to_wstring(dwSize) + L"\r\n";
        if (c.nVersion == 2) {
            // The reset address text 1D010000 stored little-endian.
            const BYTE abReset[4] = {0x00, 0x00, 0x01, 0x1D};
            expected.AddBlock(S + 0xE04, abReset, 4, true);
            EXPECT_EQ(Flat(m_doc.m_hexLoaded, S + 0xE04, S + 0xE08),
                      std::vector<BYTE>(abReset, abReset + 4));
            strLog += L"Added reset address at " + Hex8(S + 0xE04) + L" reset=0x1D010000\r\n";
        }
        // The CRC covers only [S, S+size). The CRC word sits at or beyond S+size, for example
        // S+0x2804 against S+0x2800, so it is not part of its own checksum.
        const std::vector<BYTE> range = Flat(expected, S, S + dwSize);
        const WORD wCrc = Crc16Buffer(range.data(), range.size());
        EXPECT_EQ(WordAt(m_doc.m_hexLoaded, c.dwCrcAddr), wCrc);
        wchar_t szCrc[64];
        swprintf(szCrc, 64, L"Added CRC at 0x%08X crc=0x%04X\r\n", c.dwCrcAddr, wCrc);
        // The log must hold the size line, then the reset line for v2, then the CRC line, and
        // nothing else.
        EXPECT_EQ(m_out.m_strLog, strLog + szCrc);

        // The prepared copy: the loaded bytes, padded with 0xFF to whole pages
        // inside [S, 0x1D080000) only.
        EXPECT_EQ(Blocks(m_doc.m_hexPrepared), c.prepared);
        // Flat turns gaps into 0xFF, so this also checks that the padding in the prepared copy is
        // 0xFF.
        EXPECT_EQ(Flat(m_doc.m_hexPrepared, S, S + 0x3000), Flat(m_doc.m_hexLoaded, S, S + 0x3000));
        EXPECT_EQ(m_doc.m_prep.wCrc, wCrc);
    }
}

// Each case overlaps the place of an inserted word or has no bytes in the application range. The
// result must be exactly one error box, the same text at the end of the log, and an empty prepared
// image.
TEST_F(Document, FailedPreparationShowsTheTextAndLeavesNoPreparedImage) {
    const struct {
        const char* name;
        int nVersion;
        std::vector<_BLOCK> blocks;
        const wchar_t* text;
    } cases[] = {
        {"v1 size place used", 1, {{S, 0x2000}}, L"Add Size error:\nOverload Address\n"},
        {"v2 size place used", 2, {{S + 0xE00, 2}}, L"Add Size error:\nOverload Address\n"},
        {"v2 reset place used",
         2,
         {{S + 0xE06, 0x10}},
         L"Add Reset Address error:\nOverload Address\n"},
        // A block running past the end of flash holds the CRC's place.
        {"v1 CRC place used", 1, {{0x1D07F000, 0x2000}}, L"Add CRC error:\nOverload Address\n"},
        {"v1 boot flash only", 1, {{0x1FC00000, 0x10}}, L"Upper address not found:\n"},
        {"v2 boot flash only", 2, {{0x1FC00000, 0x10}}, L"Upper address not found:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful preparation first fills m_hexPrepared, so the later empty check proves that
        // a failure clears it.
        ASSERT_TRUE(Prepare(3, {{S, 0x10}})); // an earlier, good preparation
        m_out.m_boxes.clear();
        m_out.m_strLog.clear();
        EXPECT_FALSE(Prepare(c.nVersion, c.blocks));
        ASSERT_EQ(m_out.m_boxes.size(), 1u);
        EXPECT_EQ(m_out.m_boxes[0], c.text);
        EXPECT_TRUE(m_out.m_strLog.ends_with(c.text));
        // Without the good preparation at the start of the loop, this check could pass only
        // because m_hexPrepared was already empty.
        EXPECT_TRUE(m_doc.m_hexPrepared.m_blocks.empty());
    }
}

// Version 3 leaves the loaded blocks unchanged and writes no log, but pads pages both in the flash
// window and in boot flash.
TEST_F(Document, Version3AndVersion0OnlyCopyAndPad) {
    const std::vector<_BLOCK> blocks = {{0x1D000000, 0x10}, {S + 0x100, 0x10}, {0x1FC00000, 0x10}};
    ASSERT_TRUE(Prepare(3, blocks));
    EXPECT_EQ(Blocks(m_doc.m_hexLoaded), blocks);
    // [0x1D000000, 0x1D014000) and [0x1FC00000, 0x1FC02000) are padded.
    EXPECT_EQ(Blocks(m_doc.m_hexPrepared),
              (std::vector<_BLOCK>{{0x1D000000, 0x1000}, {S, 0x1000}, {0x1FC00000, 0x1000}}));
    std::vector<BYTE> page = Flat(m_doc.m_hexLoaded, 0x1FC00000, 0x1FC01000);
    EXPECT_EQ(Flat(m_doc.m_hexPrepared, 0x1FC00000, 0x1FC01000), page);
    // The byte just past the 0x10 data bytes in the boot page is 0xFF, so the equal comparison
    // above shows padding with 0xFF.
    EXPECT_EQ(page[0x10], 0xFF);
    EXPECT_EQ(m_out.m_strLog, L"");

    // Version 0 (and any value out of range): nothing inserted, the copy is
    // padded over [S, 0x1D080000), which the jobs send.
    for (int nVersion : {0, 7}) {
        ASSERT_TRUE(Prepare(nVersion, blocks));
        EXPECT_EQ(Blocks(m_doc.m_hexLoaded), blocks);
        // The block at 0x1D000000 lies below S and the boot block lies above the window, so only
        // the block at S+0x100 is widened, to the page at S.
        EXPECT_EQ(Blocks(m_doc.m_hexPrepared),
                  (std::vector<_BLOCK>{{0x1D000000, 0x10}, {S, 0x1000}, {0x1FC00000, 0x10}}));
        EXPECT_EQ(m_out.m_strLog, L"");
    }
}

namespace {
fs::path WriteTemp(const std::string& strName, const std::string& strText) {
    // The files go into the system temporary folder under fixed names; the test removes them when
    // it ends.
    const fs::path path = fs::temp_directory_path() / ("quorvel-doc-" + strName);
    std::ofstream(path, std::ios::binary) << strText;
    return path;
}
} // namespace

TEST_F(Document, LoadSetsTheVersionOnlyAfterARead) {
    CHexFile good;
    Fill(good, {{S, 0x100}});
    const fs::path goodPath = WriteTemp("good.hex", FormatHex(good));
    // ZZ is not hexadecimal, so reading this line fails.
    const fs::path badPath = WriteTemp("bad.hex", ":10000000ZZ\n");
    // {S, 0x2000} covers S+0x17F0, so a version 1 preparation fails after a good read.
    CHexFile used; // holds the place of the version 1 size word
    Fill(used, {{S, 0x2000}});
    const fs::path usedPath = WriteTemp("used.hex", FormatHex(used));

    m_doc.m_dlgPref.m_Version = 2;
    ASSERT_TRUE(m_doc.Load(goodPath));
    EXPECT_EQ(m_doc.m_nPreparedVersion, 2);
    EXPECT_FALSE(m_doc.m_hexPrepared.m_blocks.empty());

    // A read error keeps the version and leaves no prepared image behind.
    m_doc.m_dlgPref.m_Version = 1;
    EXPECT_FALSE(m_doc.Load(badPath));
    EXPECT_EQ(m_doc.m_nPreparedVersion, 2);
    EXPECT_TRUE(m_doc.m_hexPrepared.m_blocks.empty());
    ASSERT_EQ(m_out.m_boxes.size(), 1u);
    EXPECT_EQ(m_out.m_boxes[0], L"Read Hex Error:\nBad File format\n");

    // A preparation error still records the version.
    EXPECT_EQ(m_doc.LoadFile(usedPath), CQuorvelDoc::LOAD_PREPARE_ERROR);
    EXPECT_EQ(m_doc.m_nPreparedVersion, 1);

    // "StartFlash" with a 0x prefix gives S = 0.
    m_doc.m_dlgPref.m_StartFlash = L"0x1D010000";
    m_doc.m_dlgPref.m_Version = 3;
    ASSERT_TRUE(m_doc.Load(goodPath));
    EXPECT_EQ(g_dwStartFlash, 0u);

    // A new document empties the loaded image but keeps the prepared copy and its version.
    EXPECT_TRUE(m_doc.OnNewDocument());
    EXPECT_TRUE(m_doc.m_hexLoaded.m_blocks.empty());
    EXPECT_FALSE(m_doc.m_hexPrepared.m_blocks.empty());
    EXPECT_EQ(m_doc.m_nPreparedVersion, 3);
    for (const fs::path& p : {goodPath, badPath, usedPath})
        fs::remove(p);
}

TEST_F(Document, UnopenableFileIsNamedAndChangesNothing) {
    ASSERT_TRUE(Prepare(1, {{S, 0x100}}));
    m_doc.m_nPreparedVersion = 1;
    m_out.m_boxes.clear();
    const auto before = Blocks(m_doc.m_hexPrepared);
    EXPECT_EQ(m_doc.LoadFile("/nonexistent/dir/app.hex"), CQuorvelDoc::LOAD_CANNOT_OPEN);
    ASSERT_EQ(m_out.m_boxes.size(), 1u);
    // The path must start at character 12 of the box text.
    EXPECT_EQ(m_out.m_boxes[0].find(L"/nonexistent/dir/app.hex"), 12u) << m_out.m_boxes[0];
    EXPECT_NE(m_out.m_boxes[0].find(L"not found"), std::wstring::npos) << m_out.m_boxes[0];
    EXPECT_EQ(Blocks(m_doc.m_hexPrepared), before);
    EXPECT_EQ(m_doc.m_nPreparedVersion, 1);
}

// A real image: boot flash from 0x1FC00000 and an application at 0x1D01F000.
TEST_F(Document, PreparesARealImageWithoutTouchingTheFile) {
    const fs::path path = fs::path(QUORVEL_TESTDATA) / "pic32-hex/FUBARINO_MINI_USB.hex";
    // The modification time is taken before loading so the test can show at the end that Load does
    // not rewrite the input file.
    const auto tBefore = fs::last_write_time(path);
    m_doc.m_dlgPref.m_Version = 1;
    ASSERT_TRUE(m_doc.Load(path)) << (m_out.m_boxes.empty() ? L"" : m_out.m_boxes[0]);
    EXPECT_EQ(m_doc.m_nPreparedVersion, 1);
    ASSERT_TRUE(m_doc.m_prep.bCrcPlaced);
    EXPECT_EQ(m_doc.m_prep.dwSizeAddr, S + 0x17F0);
    // The CRC address is the upper address plus 8, rounded down to a multiple of 4.
    EXPECT_EQ(m_doc.m_prep.dwCrcAddr, (m_doc.m_prep.dwUpper + 8) & ~3u);
    for (const _MEMBLK& b : m_doc.m_hexPrepared.m_blocks)
        if (b.address >= S && b.address < 0x1D080000) {
            EXPECT_EQ(b.address % 0x1000, 0u);
            EXPECT_EQ(b.size % 0x1000, 0u);
        }
    EXPECT_EQ(fs::last_write_time(path), tBefore);
}
