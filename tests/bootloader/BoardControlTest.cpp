/*
 * Tests the host side of board control. One group checks the reset reply, host extraction, and a
 * serial reset against a pseudo-terminal that plays the board. Others run HTTP resets and
 * boot-server switches against a simulated board process, and send the HTTP client through a
 * SOCKS5 proxy. The last group runs whole program, verify and user-ID jobs on their own threads
 * over TCP, including a stop requested partway through.
 */
#include "LogCapture.h"
#include "tests/support/SimProcess.h"

#include "bootloader/BoardControl.h"
#include "bootloader/HttpPost.h"
#include "bootloader/UpdateJob.h"
#include "image/Crc16.h"
#include "image/HexFileRead.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <random>
#include <thread>

namespace {

// A password that would break a URL if it were ever put into one.
const char* const kPassword = "p:ss@w0rd";

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// The CRC of the first three bytes is appended high byte first. The swap test below shows that
// this order matters.
std::vector<BYTE> ReplyWithCrc(BYTE b0, BYTE b1, BYTE b2) {
    BYTE head[3] = {b0, b1, b2};
    WORD crc = Crc16Buffer(head, 3);
    return {b0, b1, b2, static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
}

TEST(ResetReply, AcceptedOnlyWithGoodCrcAndStatusOne) {
    // Pins the CRC value of the reset frame's first three bytes.
    EXPECT_EQ(Crc16Buffer(RESET_FRAME, 3), 0xE06D);
    EXPECT_TRUE(IsResetReplyOk(ReplyWithCrc(0x55, 0x03, 0x01).data()));
    EXPECT_FALSE(IsResetReplyOk(RESET_FRAME)); // right CRC, but byte 2 is 0
    auto swapped = ReplyWithCrc(0x55, 0x03, 0x01);
    std::swap(swapped[3], swapped[4]);
    EXPECT_FALSE(IsResetReplyOk(swapped.data()));
}

TEST(BoardHost, HostWithoutPort) {
    EXPECT_EQ(BoardHost(L"192.168.1.7:2000"), "192.168.1.7");
    EXPECT_EQ(BoardHost(L"board.local"), "board.local");
    // A serial device path has no host part, so the result is empty.
    EXPECT_EQ(BoardHost(L"/dev/ttyUSB0"), "");
}

// A pseudo-terminal whose master side plays the board for the serial reset.
struct PtyBoard {
    int fdMaster = -1;
    std::string strSlave;
    std::vector<BYTE> received;
    std::thread peer;

    // The peer thread reads exactly five bytes, asking only for what is still missing. It gives up
    // after 5 s of silence or at end of file, then writes the reply if one was given.
    explicit PtyBoard(std::vector<BYTE> reply) {
        fdMaster = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(fdMaster);
        unlockpt(fdMaster);
        strSlave = ptsname(fdMaster);
        peer = std::thread([this, reply] {
            while (received.size() < 5) {
                pollfd pfd{fdMaster, POLLIN, 0};
                if (poll(&pfd, 1, 5000) <= 0)
                    return;
                BYTE b[5];
                ssize_t n = read(fdMaster, b, 5 - received.size());
                if (n <= 0)
                    return;
                received.insert(received.end(), b, b + n);
            }
            if (!reply.empty())
                (void)!write(fdMaster, reply.data(), reply.size());
        });
    }
    // Joins before closing, so the peer thread never reads a closed descriptor.
    ~PtyBoard() {
        if (peer.joinable())
            peer.join();
        close(fdMaster);
    }
};

TEST(SerialReset, FrameAndReplyChecks) {
    struct {
        std::vector<BYTE> reply;
        bool bOk;
        const wchar_t* pszLog;
    } cases[] = {
        {ReplyWithCrc(0x55, 0x03, 0x01), true, L"Post Reset\r\nReset OK\r\n"},
        {std::vector<BYTE>(RESET_FRAME, RESET_FRAME + 5), false, L"Post Reset\r\nReset error\r\n"},
    };
    // The second case echoes the reset frame itself, whose status byte is 0, so the reset must
    // fail.
    for (const auto& c : cases) {
        CLogCapture log;
        PtyBoard board(c.reply);
        _BOARDACCESS access;
        access.dwResetWait = 0;
        EXPECT_EQ(ResetBoard(Wide(board.strSlave) + L":115200", L"", access), c.bOk);
        // Joining before reading received means the thread has finished writing it.
        board.peer.join();
        EXPECT_EQ(board.received, std::vector<BYTE>(RESET_FRAME, RESET_FRAME + 5));
        EXPECT_EQ(log.Text(), c.pszLog);
    }
}

TEST(SerialReset, UnopenablePortAndEmptyText) {
    CLogCapture log;
    _BOARDACCESS access;
    // The text "::" fails without any log line. An unopenable path instead logs the open error.
    EXPECT_FALSE(ResetBoard(L"::", L"", access));
    EXPECT_EQ(log.Text(), L"");
    EXPECT_FALSE(ResetBoard(L"/dev/quorvel-no-such-tty", L"", access));
    EXPECT_EQ(log.Text(), L"Reset error Open Port /dev/quorvel-no-such-tty\r\n");
}

// The web interface of a simulated board on its own loopback address.
struct WebBoard : ::testing::Test {
    CSimProcess sim;
    CLogCapture log;
    _BOARDACCESS access;
    std::wstring strPort;

    void StartOn(const char* pszAddress) {
        ASSERT_TRUE(sim.Start({"--http", pszAddress, "--tcp", "127.0.0.1:0"},
                              {std::string("QUORVEL_SIM_PASSWORD=") + kPassword}));
        access.strUser = L"kelvar";
        access.strPassword = Wide(kPassword);
        // Zero waits keep the tests from sleeping after a reset or a boot-server change.
        access.dwHttpResetWait = 0;
        access.dwBootServerWait = 0;
        // The job's port text names the board's frame port; requests go to port 80.
        strPort = Wide(pszAddress) + L":" + Wide(sim.Tcp().substr(sim.Tcp().rfind(':') + 1));
    }
};

TEST_F(WebBoard, ResetAndBootServerWithPasswordHoldingColonAndAt) {
    StartOn("127.0.0.21");
    EXPECT_TRUE(ResetBoard(strPort, L"", access));
    EXPECT_TRUE(SetBootServer(strPort, 1, L"", access));
    EXPECT_TRUE(SetBootServer(strPort, 0, L"", access));
    EXPECT_EQ(log.Text(), L"Post Reset\r\nReset OK\r\n"
                          L"Activating UpdateBootServer\r\nBoot server on\r\n"
                          L"Disabling UpdateBootServer\r\nBoot server off\r\n");
}

TEST_F(WebBoard, RefusedLoginIsAFailure) {
    StartOn("127.0.0.22");
    access.strPassword = L"wrong";
    EXPECT_FALSE(ResetBoard(strPort, L"", access));
    // The 401 body is logged before the post error.
    EXPECT_EQ(log.Text(), L"Post Reset\r\nUnauthorized\r\nPost error\r\n");
}

TEST_F(WebBoard, BootServerOverSerialTextFails) {
    StartOn("127.0.0.23");
    // Serial text has no host, so no request is ever sent.
    EXPECT_FALSE(SetBootServer(L"/dev/ttyS0", 1, L"", access));
    EXPECT_EQ(log.Text(), L"Activating UpdateBootServer\r\nPost error\r\n");
}

TEST_F(WebBoard, HttpClientThroughSocks5ProxyAndErrorPages) {
    StartOn("127.0.0.24");
    const int nProxyPort = FreeTcpPort();
    int pid =
        SpawnProcess({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(nProxyPort)});
    ASSERT_GT(pid, 0);

    CHttpPost post;
    post.m_strUser = L"kelvar";
    post.m_strPassword = Wide(kPassword);
    post.m_strProxy = L"127.0.0.1:" + std::to_wstring(nProxyPort);
    // microsocks may still be starting: a refused proxy connection is retried.
    bool bOk = false;
    // Tries up to 50 times with 20 ms pauses, about 1 s in all. The poll on zero descriptors
    // serves only as a sleep.
    for (int i = 0; i < 50 && !bOk; ++i) {
        bOk = post.Post(L"http://127.0.0.24/reset", " ");
        if (!bOk) {
            pollfd none{};
            poll(&none, 0, 20);
        }
    }
    EXPECT_TRUE(bOk);
    EXPECT_EQ(post.m_strResponse, L"Reset OK");
    EXPECT_NE(post.m_strHeader.find(L"HTTP/1.1 200"), std::wstring::npos);

    post.m_strProxy.clear();
    // A 404 is still a completed exchange, so Post succeeds and the status code reports the error.
    EXPECT_TRUE(post.Post(L"http://127.0.0.24/nothing", " ")); // an error page is a reply
    EXPECT_EQ(post.m_nHttpStatus, 404);
    EXPECT_EQ(post.m_strResponse, L"Not Found\n");
    KillProcess(pid);

    // A port returned by FreeTcpPort has no listener, so the connection fails with a nonzero
    // result.
    EXPECT_FALSE(post.Post(L"http://127.0.0.1:" + std::to_wstring(FreeTcpPort()) + L"/reset", " "));
    EXPECT_NE(post.m_nResult, 0);
}

// Whole jobs on their own thread routine against a simulated board over TCP.
struct JobThreads : ::testing::Test {
    CSimProcess sim;
    CLogCapture log;
    CReportCapture report;
    CHexFile image;
    _UPDATEJOB job;

    // Seed 7 makes the image the same on every run. 0x3000 bytes are 24 rows of 512, from
    // 0x1D010000 up to the last row at 0x1D012E00 (23 × 0x200 = 0x2E00).
    void SetUp() override {
        ASSERT_TRUE(sim.Start({"--tcp", "127.0.0.1:0"}));
        g_dwStartFlash = 0x1D010000;
        std::mt19937 random(7);
        std::vector<BYTE> bytes(0x3000);
        for (auto& b : bytes)
            b = static_cast<BYTE>(random());
        ASSERT_TRUE(image.AddBlock(0x1D010000, bytes.data(), 0x3000, true));
        job.image = &image;
        job.port = Wide(sim.Tcp());
        job.pReport = &report;
        // The job's stop signal is wired into its access settings so that a report can end the
        // job.
        job.access.pStop = &job.stop;
    }

    // Joining at once makes each job run synchronously within the test.
    void Run(DWORD (*pfnThread)(void*)) {
        std::thread thread(pfnThread, &job);
        thread.join();
    }
};

TEST_F(JobThreads, ProgramVerifyAndReadUserId) {
    Run(ProgramThread);
    EXPECT_TRUE(job.succeeded);
    const std::wstring strLog = log.Text();
    EXPECT_EQ(
        strLog.rfind(L"Connecting to " + job.port + L"\r\nWriting\r\nErase addr=1D010000\n", 0),
        0u);
    EXPECT_NE(strLog.find(L"Verifing\r\nRead addr=1D010000\n"), std::wstring::npos);
    EXPECT_TRUE(strLog.ends_with(L"Read addr=1D012E00\nEnd\r\n"));
    EXPECT_TRUE(report.Boxes().empty());

    log.Clear();
    // Verify and read user ID use the same simulator, so they see the image written by the program
    // job.
    Run(VerifyThread);
    EXPECT_TRUE(job.succeeded);

    log.Clear();
    Run(ReadUserIdThread);
    EXPECT_TRUE(job.succeeded);
    EXPECT_EQ(log.Text(),
              L"Connecting to " + job.port + L"\r\nUSERID= 0x1203 QDM 18-03\r\nEnd\r\n");
}

TEST_F(JobThreads, VerifyOfAnErasedBoardFailsAndDoesNotRun) {
    // A fresh simulator holds an erased flash, so the first row's compare fails and the board is
    // not started.
    Run(VerifyThread);
    EXPECT_FALSE(job.succeeded);
    EXPECT_EQ(report.Boxes(), std::vector<std::wstring>{L"Compare Error"});
    EXPECT_TRUE(log.Text().ends_with(L"Read addr=1D010000\nEnd\r\n"));
}

TEST_F(JobThreads, AddressAndConnectionErrors) {
    // A port text without a colon is rejected before any connection attempt.
    job.port = L"127.0.0.1";
    Run(ProgramThread);
    EXPECT_FALSE(job.succeeded);
    EXPECT_EQ(log.Text(), L"Invalid host name: 127.0.0.1\r\nUse host:port\r\n");

    log.Clear();
    job.port = L"127.0.0.1:" + std::to_wstring(FreeTcpPort());
    Run(ReadUserIdThread);
    EXPECT_FALSE(job.succeeded);
    EXPECT_EQ(log.Text(), L"Connecting to " + job.port + L"\r\nError Open Connection ->10061\n" +
                              ErrorMessage(WSAECONNREFUSED) + L"\nEnd\r\n");
}

// Asks the job to stop once the write pass has done a few rows.
struct StoppingReport : CReportCapture {
    CStopSignal* pStop = nullptr;
    // Stop is requested on the progress call that reports three rows done with a nonzero total.
    void Progress(const wchar_t* pszPass, unsigned nDone, unsigned nTotal) override {
        CReportCapture::Progress(pszPass, nDone, nTotal);
        if (nDone == 3 && nTotal != 0)
            pStop->Request();
    }
};

TEST_F(JobThreads, StopEndsTheJobCleanly) {
    StoppingReport stopping;
    stopping.pStop = &job.stop;
    job.pReport = &stopping;
    Run(ProgramThread);
    EXPECT_FALSE(job.succeeded);
    const std::wstring strLog = log.Text();
    // Rows at 0x1D010000, 0x1D010200 and 0x1D010400 are written, then the job ends. It skips the
    // verify pass and shows no message box.
    EXPECT_TRUE(strLog.ends_with(L"Write addr=1D010400\nEnd\r\n")) << strLog;
    EXPECT_EQ(strLog.find(L"Verifing"), std::wstring::npos);
    EXPECT_TRUE(stopping.Boxes().empty());
}

} // namespace
