// The serial port on real pseudo-terminal pairs, driven through the front
// port as the update engine drives it.
#include "platform/LastError.h"
#include "portio/PortIO_All.h"
#include "portio/SerialLine.h"
#include "tests/portio/PipeTestHelpers.h"
#include "tests/portio/SerialTestPty.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <atomic>
#include <future>
#include <string>

// Gives the output rate set on the line behind fd as a plain number, so rates that have no B
// constant can still be compared.
unsigned TestTtyOutputRate(int fd); // SerialTestBaud.cpp

namespace {

using namespace std::chrono_literals;

BOOL OpenText(CPortIO_All& port, const std::wstring& strText) {
    return port.OpenFromString(strText.c_str());
}

// Returns the bytes read, or a "<failed N>" marker carrying GetLastError. A single string
// comparison then checks both the data and the error code.
std::string ReadBlockText(CPortIO& port, DWORD dwLength, DWORD dwTimeout) {
    std::string str(dwLength, '\0');
    if (!port.ReadBlock(reinterpret_cast<BYTE*>(str.data()), dwLength, dwTimeout))
        return "<failed " + std::to_string(GetLastError()) + ">";
    return str;
}

BOOL WriteText(CPortIO& port, const std::string& str) {
    return port.Write(reinterpret_cast<const BYTE*>(str.data()), static_cast<DWORD>(str.size()));
}

TEST(SerialDevicePath, MapsComNamesAndKeepsPaths) {
    EXPECT_EQ(SerialDevicePath(L"COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath(L"com12"), "/dev/ttyS11");
    EXPECT_EQ(SerialDevicePath(L"/dev/ttyUSB0"), "/dev/ttyUSB0");
    // A name without a slash is put under /dev, and COMn maps to ttyS(n-1): COM12 gives ttyS11.
    EXPECT_EQ(SerialDevicePath(L"ttyACM0"), "/dev/ttyACM0");
    // A bare name can never climb out of /dev.
    EXPECT_EQ(SerialDevicePath(L"../etc/passwd").find('/', 5), std::string::npos);
}

// A pty keeps the line settings it is given except two: it always reports
// 8 data bits and clears the parity-enable bit. The parity kind (odd, mark)
// shows, so the tests look at that.
struct LineCase {
    const wchar_t* pszFields; // after the device path
    // The expected output speed, as a termios B constant.
    speed_t baud;
    tcflag_t parity; // PARODD and CMSPAR
    // Whether CSTOPB is expected to be set.
    bool bTwoStop;
};

class SerialLineTest : public testing::TestWithParam<LineCase> {};

// Opens the pty's slave with the case's fields appended, then reads the line settings back from
// the pty.
TEST_P(SerialLineTest, ConfigurationTextSetsTheLine) {
    const LineCase& c = GetParam();
    CTestPty pty;
    CPortIO_All port;
    ASSERT_TRUE(OpenText(port, pty.SlavePathW() + c.pszFields)) << GetLastError();
    termios tio = pty.Settings();
    EXPECT_EQ(cfgetospeed(&tio), c.baud);
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.parity);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.bTwoStop);
    // Raw: no echo, no line editing, no translation, no flow control.
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
}

// An empty field list gives 9600 baud with one stop bit. Letters and words such as n, Mark and
// space are taken in any case. E shows as 0 because even parity sets neither PARODD nor CMSPAR.
INSTANTIATE_TEST_SUITE_P(
    Texts, SerialLineTest,
    testing::Values(LineCase{L"", B9600, 0, false}, LineCase{L":19200:7:E:2", B19200, 0, true},
                    LineCase{L"::19200", B19200, 0, false}, // "::" is one separator
                    LineCase{L":115200:8:n:1", B115200, 0, false},
                    LineCase{L":57600:5:o", B57600, PARODD, false},
                    LineCase{L":9600:6:Mark", B9600, PARODD | CMSPAR, false},
                    LineCase{L":9600:8:space:2", B9600, CMSPAR, true}));

TEST(SerialPort, RateOutsideTheClassicTableReachesTheDriver) {
    CTestPty pty;
    CPortIO_All port;
    ASSERT_TRUE(OpenText(port, pty.SlavePathW() + L":250000")) << GetLastError();
    // 250000 has no classic B constant, so the rate is read back as a number through the master
    // end.
    EXPECT_EQ(TestTtyOutputRate(pty.Master()), 250000u);
}

TEST(SerialPort, RefusedSettingsLeaveThePortClosed) {
    CTestPty pty;
    const std::wstring path = pty.SlavePathW();
    struct {
        std::wstring strText;
        DWORD dwError; // 0: OpenFromString refuses the text before opening
    } cases[] = {
        {path + L":9600:8:N:3", 0},
        {path + L":9600:8:X", 0},
        {path + L":9600:9", ERROR_INVALID_PARAMETER},
        {path + L":0", ERROR_INVALID_PARAMETER},
        {L"/dev/quorvel-no-such-device", ERROR_FILE_NOT_FOUND},
        {L"COM99", ERROR_FILE_NOT_FOUND},
    };
    // Each case gets a fresh port, and the last error is cleared first. Bad stop bits, bad parity,
    // nine data bits and rate 0 all fail and leave the port closed; for cases marked 0 the error
    // code is not checked.
    for (const auto& c : cases) {
        CPortIO_All port;
        SetLastError(0);
        EXPECT_FALSE(OpenText(port, c.strText)) << std::string(c.strText.begin(), c.strText.end());
        if (c.dwError) {
            EXPECT_EQ(GetLastError(), c.dwError);
        }
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(SerialPort, OneAndAHalfStopBitsFailWithAMessageThatSaysWhy) {
    CTestPty pty;
    CPortIO_All port;
    // 1.5 stop bits parses, but the open still fails with ERROR_INVALID_PARAMETER and a message
    // that names the cause.
    ASSERT_FALSE(OpenText(port, pty.SlavePathW() + L":9600:8:N:1.5"));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_NE(ErrorMessage(GetLastError()).find(L"1.5 stop bits"), std::wstring::npos);
    EXPECT_FALSE(port.IsOpen());
    // The property itself is kept as set; only Linux cannot carry it out.
    VARIANT value = VariantFromText(L"");
    ASSERT_TRUE(port.GetProperty(PROP_STOP, &value));
    EXPECT_EQ(value.bstrVal, L"1.5");
}

TEST(SerialPort, NameReadsBackAsSet) {
    CPortIO_All port;
    // The name property belongs to the serial port, so IOType is set first to make the front
    // create one.
    ASSERT_TRUE(port.SetProperty(PROP_IOTYPE, VariantFromInt(IOTYPE_COM)));
    for (const wchar_t* pszName : {L"COM12", L"/dev/ttyUSB0"}) {
        ASSERT_TRUE(port.SetProperty(PROP_COMNAME, VariantFromText(pszName)));
        VARIANT value;
        ASSERT_TRUE(port.GetProperty(PROP_COMNAME, &value));
        // A COM name reads back unchanged; it is not turned into its device path.
        EXPECT_EQ(value.bstrVal, pszName);
    }
}

TEST(SerialPort, SecondOpenerIsTurnedAwayUntilTheFirstCloses) {
    CTestPty pty;
    CPortIO_All first, second;
    ASSERT_TRUE(OpenText(first, pty.SlavePathW()));
    // While the first port holds the device, a second open fails with ERROR_BUSY. Once the first
    // closes, the same object opens.
    EXPECT_FALSE(OpenText(second, pty.SlavePathW()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    first.Close();
    EXPECT_TRUE(OpenText(second, pty.SlavePathW())) << GetLastError();
}

TEST(SerialPort, CarriesBytesBothWaysAndTimesOut) {
    CTestPty pty;
    CPortIO_All port;
    ASSERT_TRUE(OpenText(port, pty.SlavePathW() + L":115200"));
    pty.ReleaseSlave();

    ASSERT_TRUE(WriteText(port, std::string("\x55\x03\x00\xE0\x6D", 5)));
    EXPECT_EQ(pty.Receive(5), std::string("\x55\x03\x00\xE0\x6D", 5));

    // The reply comes in two pieces; ReadBlock gathers them.
    pty.Send("\x55\x01");
    // The reader starts between the two pieces, so ReadBlock must wait for the rest within its
    // 2000 ms.
    auto reply = std::async(std::launch::async, [&] { return ReadBlockText(port, 5, 2000); });
    pty.Send(std::string("\x00\xAA\xBB", 3));
    EXPECT_EQ(reply.get(), std::string("\x55\x01\x00\xAA\xBB", 5));

    // With nothing sent, a one-byte read limited to 30 ms fails, and the marker carries its error
    // number.
    EXPECT_EQ(ReadBlockText(port, 1, 30), "<failed 1460>");
    // The request stays armed after a time-out; data still gets through.
    pty.Send("Z");
    EXPECT_EQ(ReadBlockText(port, 1, 2000), "Z");
}

TEST(SerialPort, ParityChangesAtOnceOnlyThroughItsOwnId) {
    CTestPty pty;
    CPortIO_All port;
    ASSERT_TRUE(OpenText(port, pty.SlavePathW()));
    // PROP_PARITY only stores the value; the open line still shows no parity kind.
    ASSERT_TRUE(port.SetProperty(PROP_PARITY, VariantFromText(L"M")));
    EXPECT_EQ(pty.Settings().c_cflag & (PARODD | CMSPAR), 0u);
    // PROP_PARITY_NOW applies the same value to the open line straight away.
    ASSERT_TRUE(port.SetProperty(PROP_PARITY_NOW, VariantFromText(L"M")));
    EXPECT_EQ(pty.Settings().c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
}

TEST(SerialPort, CloseFromAnotherThreadEndsABlockedReadAtOnce) {
    CTestPty pty;
    CPortIO_All port;
    ASSERT_TRUE(OpenText(port, pty.SlavePathW()));

    // The reader takes one piece, then blocks for the rest; the monitor tells
    // when it got that far.
    struct {
        std::atomic<bool> bTold{false};
        std::promise<void> gotFirst;
    } first;
    port.SetMonitor(&first, [](void* pUser, int nDirection, const BYTE*, DWORD) {
        auto* pFirst = static_cast<decltype(first)*>(pUser);
        // Direction 1 is data read. The exchange makes sure the promise is set only once, since
        // later reads call the monitor again.
        if (nDirection == 1 && !pFirst->bTold.exchange(true))
            pFirst->gotFirst.set_value();
    });
    std::promise<pid_t> tid;
    auto reader = std::async(std::launch::async, [&] {
        tid.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
        return ReadBlockText(port, 4, INFINITE);
    });
    pty.Send("ab");
    ASSERT_EQ(first.gotFirst.get_future().wait_for(5s), std::future_status::ready);
    // Close happens only after the first piece was delivered and the reader is blocked in poll for
    // the rest. This makes Close truly interrupt a blocked read.
    ASSERT_TRUE(WaitUntilBlockedInPoll(tid.get_future().get()));
    port.Close();
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    // The interrupted read fails with 995 instead of hanging or returning the two bytes it already
    // took.
    EXPECT_EQ(reader.get(), "<failed 995>");
}

TEST(SerialPort, ReadWaitsForTheFirstByte) {
    CTestPty pty;
    CPortIO_All port;
    ASSERT_TRUE(OpenText(port, pty.SlavePathW()));
    auto reader = std::async(std::launch::async, [&] {
        BYTE buf[8];
        // Read returns as soon as any bytes arrive, so it may return fewer than three. The check
        // only needs a non-empty prefix of xyz.
        int n = port.Read(buf, sizeof buf);
        return std::string(reinterpret_cast<char*>(buf), n > 0 ? static_cast<size_t>(n) : 0);
    });
    pty.Send("xyz");
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    std::string got = reader.get();
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got, std::string("xyz").substr(0, got.size()));
}

TEST(SerialPort, LineThatGoesAwayFailsTheWaitInsteadOfHanging) {
    CTestPty pty;
    CPortIO_All port;
    ASSERT_TRUE(OpenText(port, pty.SlavePathW()));
    // With the master gone, the read must end with ERROR_GEN_FAILURE rather than hanging or
    // reporting a time-out.
    pty.ReleaseSlave();
    pty.CloseMaster();
    auto reader = std::async(std::launch::async, [&] { return ReadBlockText(port, 5, 4000); });
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reader.get(), "<failed " + std::to_string(ERROR_GEN_FAILURE) + ">");
}

TEST(SerialPort, ReceiverThreadHearsArrivingBytes) {
    CTestPty pty;
    CPortIO_All port;
    ASSERT_TRUE(OpenText(port, pty.SlavePathW()));
    std::promise<std::string> heard;
    // The port calls this when data arrives. It reads what is there and passes it to the test
    // through the promise given as the context.
    auto handler = [](CPortIO* pPort, void* pContext) -> int {
        BYTE buf[16];
        int n = pPort->Read(buf, sizeof buf);
        // A promise can be set only once, which is another reason the handler removes itself right
        // after.
        static_cast<std::promise<std::string>*>(pContext)->set_value(
            std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n)));
        pPort->SetReceiver(nullptr, nullptr, nullptr, nullptr); // one call is enough
        return 0;
    };
    ASSERT_TRUE(port.SetReceiver(handler, &heard, nullptr, nullptr));
    pty.Send("hi");
    auto future = heard.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get(), "hi");
}

} // namespace
