/*
 * Tests for the update job's write and verify passes run over a CPipeLink. Each test queues the
 * board's replies first, then checks the bytes sent, the log lines and the boxes afterwards.
 * JobFixture sets the global flash start and points the job at its report and image before each
 * test. Other tests cover ConfigurePort's address and proxy parsing, SplitAddress, ParseProxySpec
 * and ErrorText. Tests queue one reply for each frame they expect the engine to send and wait on.
 */
#include "LogCapture.h"
#include "PipeLink.h"

#include "bootloader/ErrorText.h"
#include "bootloader/HttpPost.h"
#include "bootloader/SplitAddress.h"
#include "bootloader/UpdateJob.h"
#include "image/HexFileRead.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds a vector from a brace list so it can be compared with Sent().
std::vector<BYTE> Bytes(std::initializer_list<BYTE> list) {
    return list;
}

// Counts the occurrences of a log line.
size_t Count(const std::wstring& strLog, const std::wstring& strLine) {
    // Each search restarts one past the last match, so overlapping matches count too; "aa" in
    // "aaa" counts 2.
    size_t n = 0;
    for (size_t pos = strLog.find(strLine); pos != std::wstring::npos;
         pos = strLog.find(strLine, pos + 1))
        ++n;
    return n;
}

void AddFill(CHexFile& hex, DWORD dwAddress, DWORD nSize, BYTE fill) {
    std::vector<BYTE> bytes(nSize, fill);
    ASSERT_TRUE(hex.AddBlock(dwAddress, bytes.data(), nSize, true));
}

struct JobFixture : ::testing::Test {
    CLogCapture log;
    CReportCapture report;
    _UPDATEJOB job;
    CPipeLink pipe;
    CHexFile image;

    // g_dwStartFlash is a global, so each test sets it again and does not depend on test order.
    JobFixture() {
        g_dwStartFlash = 0x1D010000;
        job.pReport = &report;
        job.image = &image;
    }
};

// One 0x1000-byte page of 0xFF gives one erase frame with its address little-endian (00 00 01 1D)
// and one status reply. Its 0x1000 / 0x200 = 8 rows are each logged as Blank and never sent, so
// progress ends at 8.
TEST_F(JobFixture, BlankPageIsErasedAndNoRowIsWritten) {
    AddFill(image, 0x1D010000, 0x1000, 0xFF);
    pipe.Status(0);
    EXPECT_TRUE(WritePass(image, pipe.Link(), StandardWindows(), job));

    std::wstring strExpected = L"Erase addr=1D010000\n";
    for (DWORD i = 0; i < 8; ++i) {
        wchar_t line[32];
        swprintf(line, 32, L"Blank addr=%08X\n", 0x1D010000 + i * 0x200);
        strExpected += line;
    }
    EXPECT_EQ(log.Text(), strExpected);
    EXPECT_EQ(pipe.Sent(), Bytes({0x55, 0x00, 0x00, 0x00, 0x01, 0x1D}));
    EXPECT_EQ(report.LastDone(), 8u);
}

// One case per window set: which set to use, and the page addresses expected to be erased, in log
// order.
struct WindowCase {
    bool bBootUpdate;
    std::vector<DWORD> erased;
};

class JobWindows : public JobFixture, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(JobWindows, OnlyPagesStartingInTheWindowsAreErased) {
    // Only blank pages whose start lies in a window are erased. StandardWindows takes only
    // 0x1D020000. BootUpdateWindows takes 0x1D000000 and 0x1FC00000, not 0x1FC02000.
    for (DWORD dwPage : {0x1D000000u, 0x1D020000u, 0x1FC00000u, 0x1FC02000u})
        AddFill(image, dwPage, 0x1000, 0xFF);
    // The block at 0x1FC03FF0 holds data, yet neither case expects an erase for it.
    AddFill(image, 0x1FC02FF0 + 0x1000, 0x10, 0); // far above both windows
    for (size_t i = 0; i < GetParam().erased.size(); ++i)
        pipe.Status(0);
    auto windows = GetParam().bBootUpdate ? BootUpdateWindows() : StandardWindows();
    EXPECT_TRUE(WritePass(image, pipe.Link(), windows, job));
    std::wstring strExpected;
    for (DWORD dw : GetParam().erased) {
        wchar_t line[32];
        swprintf(line, 32, L"Erase addr=%08X\n", dw);
        strExpected += line;
    }
    std::wstring strErases;
    std::wstring strLog = log.Text();
    // Keeps each "Erase" line through its newline, so other log lines are ignored while the erase
    // order is still compared.
    for (size_t pos = 0; (pos = strLog.find(L"Erase", pos)) != std::wstring::npos; ++pos)
        strErases += strLog.substr(pos, strLog.find(L'\n', pos) - pos + 1);
    EXPECT_EQ(strErases, strExpected);
}

INSTANTIATE_TEST_SUITE_P(Modes, JobWindows,
                         ::testing::Values(WindowCase{false, {0x1D020000}},
                                           WindowCase{true, {0x1D000000, 0x1FC00000}}));

TEST_F(JobFixture, PartialPageIsCompletedWithFFBeforeWriting) {
    // Two short chunks of one page (an image that was never widened to pages).
    AddFill(image, 0x1D010000, 0x10, 0x11);
    AddFill(image, 0x1D010800, 0x10, 0x22);
    // Three replies: one for the erase and one for each of the two rows that hold data.
    for (int i = 0; i < 3; ++i)
        pipe.Status(0);
    EXPECT_TRUE(WritePass(image, pipe.Link(), StandardWindows(), job));

    // After the page erase, each data row is sent as a 55 01 header with its address and 512
    // bytes. The 16 data bytes come first and 0xFF fills the rest.
    std::vector<BYTE> expected = {0x55, 0x00, 0x00, 0x00, 0x01, 0x1D};
    for (auto [dwRow, fill] : {std::pair<DWORD, BYTE>{0x1D010000, 0x11}, {0x1D010800, 0x22}}) {
        expected.insert(expected.end(),
                        {0x55, 0x01, static_cast<BYTE>(dwRow), static_cast<BYTE>(dwRow >> 8),
                         static_cast<BYTE>(dwRow >> 16), 0x1D});
        std::vector<BYTE> row(512, 0xFF);
        std::fill_n(row.begin(), 0x10, fill);
        expected.insert(expected.end(), row.begin(), row.end());
    }
    EXPECT_EQ(pipe.Sent(), expected);
    // The 0x1000-byte page has 8 rows; 2 hold data and 6 are blank.
    EXPECT_EQ(Count(log.Text(), L"Blank addr="), 6u);
}

// 0x2000 bytes span two pages. The first erase succeeds, and the first write gets status -4. The
// pass stops with one box, and the second page is never erased.
TEST_F(JobFixture, WriteFailureShowsItsBoxAndEndsThePass) {
    AddFill(image, 0x1D010000, 0x2000, 0x33);
    pipe.Status(0);  // erase
    pipe.Status(-4); // first write: busy
    EXPECT_FALSE(WritePass(image, pipe.Link(), StandardWindows(), job));
    ASSERT_EQ(report.Boxes().size(), 1u);
    EXPECT_EQ(report.Boxes()[0], L"Write Error: ->170\n" + ErrorMessage(ERROR_BUSY) + L"\n");
    EXPECT_EQ(Count(log.Text(), L"Erase addr="), 1u);
}

TEST_F(JobFixture, VerifyReportsCompareAndReadErrors) {
    AddFill(image, 0x1D010000, 0x1000, 0x44);
    // A read reply is a header with the row address followed by 512 bytes. Byte 100 differs from
    // the image, so the compare fails.
    std::vector<BYTE> reply = {0x55, 0x01, 0x00, 0x00, 0x01, 0x1D};
    reply.resize(6 + 512, 0x44);
    reply[6 + 100] = 0x45;
    pipe.Reply(reply);
    EXPECT_FALSE(VerifyPass(image, pipe.Link(), StandardWindows(), job));

    // A status of -2 instead of row data is shown as a read error with ERROR_INVALID_ADDRESS's
    // code.
    pipe.Status(-2);
    EXPECT_FALSE(VerifyPass(image, pipe.Link(), StandardWindows(), job));
    EXPECT_EQ(report.Boxes(),
              (std::vector<std::wstring>{L"Compare Error", L"Read Error: ->487\n" +
                                                               ErrorMessage(ERROR_INVALID_ADDRESS) +
                                                               L"\n"}));
}

TEST_F(JobFixture, StopRequestEndsThePassBetweenFrames) {
    AddFill(image, 0x1D010000, 0x2000, 0x55);
    // A stop requested before the passes start makes both return false without sending a frame or
    // showing a box.
    job.stop.Request();
    EXPECT_FALSE(WritePass(image, pipe.Link(), StandardWindows(), job));
    EXPECT_FALSE(VerifyPass(image, pipe.Link(), StandardWindows(), job));
    EXPECT_TRUE(pipe.Sent().empty());
    EXPECT_TRUE(report.Boxes().empty());
}

struct PortCase {
    const wchar_t* pszPort;
    const wchar_t* pszProxy;
    bool bOk;
    int nIOType;
    const wchar_t* pszLog; // expected log, empty for none
};

class ConfigurePortCases : public ::testing::TestWithParam<PortCase> {};

TEST_P(ConfigurePortCases, SetsTypeAndAddress) {
    CLogCapture log;
    _UPDATEJOB job;
    job.port = GetParam().pszPort;
    job.proxy = GetParam().pszProxy;
    CPortIO_All port;
    // The result and the IO type are checked even on failure. A rejected host still leaves the
    // socket type set.
    EXPECT_EQ(ConfigurePort(port, job), GetParam().bOk);
    VARIANT v;
    port.GetProperty(PROP_IOTYPE, &v);
    EXPECT_EQ(v.intVal, GetParam().nIOType);
    EXPECT_EQ(log.Text(), GetParam().pszLog);
}

// Serial names, in any case and with optional line settings, select the COM type. host:port
// selects a socket. A host without a port, a three-part host or a three-part proxy fails with two
// log lines.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurePortCases,
    ::testing::Values(PortCase{L"COM3", L"", true, IOTYPE_COM, L""},
                      PortCase{L"com3:115200:8:E", L"", true, IOTYPE_COM, L""},
                      PortCase{L"/dev/ttyS0:9600", L"", true, IOTYPE_COM, L""},
                      PortCase{L"board.local:2000", L"proxy:1080", true, IOTYPE_SOCKET, L""},
                      PortCase{L"board.local", L"", false, IOTYPE_SOCKET,
                               L"Invalid host name: board.local\r\nUse host:port\r\n"},
                      PortCase{L"a:1:b", L"", false, IOTYPE_SOCKET,
                               L"Invalid host name: a:1:b\r\nUse host:port\r\n"},
                      PortCase{L"board:2000", L"socks5:p:1080", false, IOTYPE_SOCKET,
                               L"Invalid proxy name: socks5:p:1080\r\nUse host:port\r\n"}));

TEST(ConfigurePort, SerialLineSettingsAndPortNumbers) {
    _UPDATEJOB job;
    CPortIO_All port;
    // Baud 115200 and byte size 7 are read back as given, and parity E reads back as 2.
    job.port = L"COM3:115200:7:E";
    ASSERT_TRUE(ConfigurePort(port, job));
    VARIANT v;
    ASSERT_TRUE(port.GetProperty(PROP_BAUD, &v));
    EXPECT_EQ(VariantToInt(v), 115200);
    ASSERT_TRUE(port.GetProperty(PROP_BYTESIZE, &v));
    EXPECT_EQ(VariantToInt(v), 7);
    VARIANT parity = VariantFromInt(0);
    ASSERT_TRUE(port.GetProperty(PROP_PARITY, &parity));
    EXPECT_EQ(VariantToInt(parity), 2);

    // Empty parts are dropped, so the host is "host" and the port is 70000. Cut to 16 bits, 70000
    // - 65536 = 4464.
    job.port = L"host::70000";
    job.proxy = L"gate:1080";
    ASSERT_TRUE(ConfigurePort(port, job));
    ASSERT_TRUE(port.GetProperty(PROP_PORT, &v));
    EXPECT_EQ(VariantToInt(v), 4464); // cut to 16 bits
    ASSERT_TRUE(port.GetProperty(PROP_HOST, &v));
    EXPECT_EQ(VariantToText(v), L"host");
    ASSERT_TRUE(port.GetProperty(PROP_PROXYPORT, &v));
    EXPECT_EQ(VariantToInt(v), 1080);
    ASSERT_TRUE(port.GetProperty(PROP_ENPROXY, &v));
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
}

TEST(SplitAddress, DropsEmptyParts) {
    std::vector<std::wstring> parts = {L"old"};
    // Empty parts are skipped, so "::a::b:" gives a and b. The earlier contents of parts are
    // replaced, and an empty string leaves it empty.
    EXPECT_EQ(SplitAddress(L"::a::b:", parts), 2u);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(SplitAddress(L"x:y:z", parts), 3u);
    EXPECT_EQ(SplitAddress(L"", parts), 0u);
    EXPECT_TRUE(parts.empty());
}

// A leading socks4 or http part, in any case, sets the type; otherwise it is SOCKS5. The address
// is the next one or two non-empty parts joined by ':', and later parts are dropped. "http" alone
// gives an empty address.
TEST(ProxySpec, TypesAndAddresses) {
    struct {
        const wchar_t* pszSpec;
        long nType;
        const char* pszAddress;
    } cases[] = {
        {L"socks4:10.0.0.1:1080", PROXY_SOCKS4, "10.0.0.1:1080"},
        {L"10.0.0.1:1080", PROXY_SOCKS5, "10.0.0.1:1080"},
        {L"http:gate", PROXY_HTTP, "gate"},
        {L"HTTP:gate:3128:extra", PROXY_HTTP, "gate:3128"},
        {L"socks5::10.0.0.1::1080", PROXY_SOCKS5, "10.0.0.1:1080"},
        {L"http", PROXY_HTTP, ""},
    };
    for (const auto& c : cases) {
        _PROXYSPEC spec = ParseProxySpec(c.pszSpec);
        EXPECT_EQ(spec.nType, c.nType) << c.pszAddress;
        EXPECT_EQ(spec.strAddress, c.pszAddress);
    }
}

TEST(ErrorText, PrefixCodeAndMessage) {
    // The text is the prefix, " ->", the code as signed decimal, a newline, the system message and
    // a newline; 0xFFFFFFFF prints as -1.
    EXPECT_EQ(ErrorText(ERROR_TIMEOUT, L"Erase Error:"),
              L"Erase Error: ->1460\n" + ErrorMessage(ERROR_TIMEOUT) + L"\n");
    EXPECT_EQ(ErrorText(0xFFFFFFFF, L"X"), L"X ->-1\n" + ErrorMessage(0xFFFFFFFF) + L"\n");
}

} // namespace
