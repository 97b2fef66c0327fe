// The socket port over loopback: TCP client, server and UDP endpoint, the
// threaded connect, and SOCKS5 against a real proxy and a scripted one.
#include "platform/LastError.h"
#include "portio/PortIO_All.h"
#include "portio/PortIO_Socket.h"
#include "tests/portio/PipeTestHelpers.h"
#include "tests/portio/SocketTestPeers.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Gives the host:port text that OpenFromString reads as a TCP client of loopback.
std::wstring LoopbackText(unsigned short nPort) {
    return L"127.0.0.1:" + std::to_wstring(nPort);
}

// Fills exactly dwLength bytes. On failure it returns text carrying the last error number, so a
// test can compare failures as strings such as "<failed 1460>".
std::string ReadBlockText(CPortIO& port, DWORD dwLength, DWORD dwTimeout) {
    std::string str(dwLength, '\0');
    if (!port.ReadBlock(reinterpret_cast<BYTE*>(str.data()), dwLength, dwTimeout))
        return "<failed " + std::to_string(GetLastError()) + ">";
    return str;
}

BOOL WriteText(CPortIO& port, const std::string& str) {
    return port.Write(reinterpret_cast<const BYTE*>(str.data()), static_cast<DWORD>(str.size()));
}

// A front holding a socket port set up for a TCP client through a proxy.
void SetProxyClient(CPortIO_All& port, const std::wstring& strHost, WORD wPort,
                    unsigned short nProxyPort, int nProxyType) {
    // ASSERT failures here only return from this void helper, so the calling test goes on after a
    // failed set.
    ASSERT_TRUE(port.SetProperty(PROP_IOTYPE, VariantFromInt(IOTYPE_SOCKET)));
    ASSERT_TRUE(port.SetProperty(PROP_HOST, VariantFromText(strHost)));
    ASSERT_TRUE(port.SetProperty(PROP_PORT, VariantFromUI2(wPort)));
    ASSERT_TRUE(port.SetProperty(PROP_ENPROXY, VariantFromInt(1)));
    ASSERT_TRUE(port.SetProperty(PROP_PROXY, VariantFromText(L"127.0.0.1")));
    ASSERT_TRUE(port.SetProperty(PROP_PROXYPORT, VariantFromUI2(nProxyPort)));
    ASSERT_TRUE(port.SetProperty(PROP_PROXYTYPE, VariantFromInt(nProxyType)));
}

TEST(SocketPort, TcpClientCarriesBytesAndReportsTheEnd) {
    CTestSocket listener(SOCK_STREAM);
    CPortIO_All port;
    ASSERT_TRUE(port.OpenFromString(LoopbackText(listener.Port()).c_str())) << GetLastError();
    EXPECT_TRUE(port.IsOpen());
    int fdPeer = listener.Accept();
    ASSERT_GE(fdPeer, 0);

    ASSERT_TRUE(WriteText(port, "\x55\x01request"));
    EXPECT_EQ(ReceiveFrom(fdPeer, 9), "\x55\x01request");
    SendTo(fdPeer, "reply!");
    EXPECT_EQ(ReadBlockText(port, 6, 2000), "reply!");
    // Nothing more was sent, so a one-byte block fails once its 30 ms pass.
    EXPECT_EQ(ReadBlockText(port, 1, 30), "<failed 1460>");
    // A zero length succeeds at once, even with a null buffer and no time-out.
    EXPECT_TRUE(port.ReadBlock(nullptr, 0, 0)); // nothing asked, nothing awaited

    ::close(fdPeer);
    // After the peer closes, the block fails with an error number instead of returning fewer
    // bytes.
    EXPECT_EQ(ReadBlockText(port, 4, 2000), "<failed 10054>");
}

TEST(SocketPort, ConnectFailuresCarryTheirWin32Numbers) {
    CPortIO_All port;
    // FreeLoopbackPort gives a port nobody listens on, so the connect is refused.
    EXPECT_FALSE(port.OpenFromString(LoopbackText(FreeLoopbackPort()).c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNREFUSED));
    EXPECT_FALSE(port.IsOpen());

    // Names under the reserved .invalid top-level domain never resolve, so only the error number
    // varies with the resolver setup.
    EXPECT_FALSE(port.OpenFromString(L"no-such-host.invalid:80"));
    // Without any resolver to ask the lookup cannot even be tried.
    EXPECT_TRUE(GetLastError() == WSAHOST_NOT_FOUND || GetLastError() == WSATRY_AGAIN)
        << GetLastError();

    // Text with no port part does not open. A wait on the unopened port then fails at once instead
    // of blocking.
    EXPECT_FALSE(port.OpenFromString(L"justahost"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.WaitForData(0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(SocketPort, ConfigurationTextsSetTheirProperties) {
    // Each case is the text and the socket type, host and ports it must set. 70000 keeps its low
    // 16 bits (70000 - 65536 = 4464). A lone number with SERVER makes a server, "datagram" with a
    // fourth field sets the UDP local port, and an empty field between host and port is skipped.
    struct {
        const wchar_t* pszText;
        int nType;
        const wchar_t* pszHost;
        WORD wPort;
        WORD wPortUdp;
    } cases[] = {
        {L"10.1.2.3:70000", SOCKETTYPE_TCP, L"10.1.2.3", 4464, 0}, // low 16 bits
        {L"5000:SERVER", SOCKETTYPE_SERVER, L"", 5000, 0},
        {L"board.invalid:4000:datagram:4001", SOCKETTYPE_UDP, L"board.invalid", 4000, 4001},
        {L"board.invalid::4000", SOCKETTYPE_TCP, L"board.invalid", 4000, 0},
    };
    for (const auto& c : cases) {
        // A fresh CPortIO_Socket for each case, so no property carries over from the case before.
        CPortIO_Socket port;
        // Only the properties matter here: the connect runs on its thread and
        // is called off at once.
        ASSERT_TRUE(port.SetProperty(PROP_OPENASYNC, VariantFromInt(1)));
        port.OpenFromString(c.pszText);
        port.Close();
        VARIANT value;
        ASSERT_TRUE(port.GetProperty(PROP_SOCKETTYPE, &value));
        EXPECT_EQ(value.intVal, c.nType) << c.pszText;
        ASSERT_TRUE(port.GetProperty(PROP_HOST, &value));
        // A server's host is not checked.
        if (c.nType != SOCKETTYPE_SERVER) {
            EXPECT_EQ(value.bstrVal, c.pszHost) << c.pszText;
        }
        ASSERT_TRUE(port.GetProperty(PROP_PORT, &value));
        // The port comes back as an unsigned 16-bit VARIANT.
        EXPECT_EQ(value.vt, VT_UI2);
        EXPECT_EQ(value.uiVal, c.wPort) << c.pszText;
        ASSERT_TRUE(port.GetProperty(PROP_PORTUDP, &value));
        EXPECT_EQ(value.uiVal, c.wPortUdp) << c.pszText;
    }
}

TEST(SocketPort, ServerServesItsFirstClientAndTurnsOthersAway) {
    const unsigned short nPort = FreeLoopbackPort();
    CPortIO_All port;
    // The lower-case ":server" here and SERVER in the table above both select the server type.
    ASSERT_TRUE(port.OpenFromString((std::to_wstring(nPort) + L":server").c_str()))
        << GetLastError();
    // The open succeeds with no client yet, but a write has no one to go to.
    EXPECT_FALSE(WriteText(port, "early"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAENOTCONN));

    auto connect = [nPort] {
        // SOCK_CLOEXEC keeps these test sockets out of any child process.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = LoopbackAddress(nPort);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    };
    int fdFirst = connect();
    SendTo(fdFirst, "ping");
    EXPECT_EQ(ReadBlockText(port, 4, 2000), "ping");
    ASSERT_TRUE(WriteText(port, "pong"));
    EXPECT_EQ(ReceiveFrom(fdFirst, 4), "pong");

    // A second client is reset while the first one lasts.
    int fdSecond = connect();
    // Data from the first client still flows while the second one is connected.
    SendTo(fdFirst, "more");
    EXPECT_EQ(ReadBlockText(port, 4, 2000), "more");
    // The second client gets nothing within 2000 ms, so ReceiveFrom returns an empty string.
    EXPECT_EQ(ReceiveFrom(fdSecond, 1, 2000), "");
    ::close(fdSecond);

    // Once the first client has gone, the next one takes its place.
    ::close(fdFirst);
    // The first client's close shows as a failed read. Only after that is the third client taken.
    EXPECT_EQ(ReadBlockText(port, 1, 2000), "<failed 10054>");
    int fdThird = connect();
    SendTo(fdThird, "next");
    EXPECT_EQ(ReadBlockText(port, 4, 2000), "next");
    ASSERT_TRUE(WriteText(port, "ok"));
    EXPECT_EQ(ReceiveFrom(fdThird, 2), "ok");
    ::close(fdThird);
}

TEST(SocketPort, DatagramsGoToThePeerAndOnlyThePeerIsHeard) {
    CTestSocket peer(SOCK_DGRAM);
    CTestSocket stranger(SOCK_DGRAM);
    // A UDP socket is bound only to learn a free local port. Closing it at the end of the block
    // frees nLocal for the port's own end.
    unsigned short nLocal;
    {
        CTestSocket probe(SOCK_DGRAM);
        nLocal = probe.Port();
    }
    CPortIO_All port;
    std::wstring strText =
        L"127.0.0.1:" + std::to_wstring(peer.Port()) + L":datagram:" + std::to_wstring(nLocal);
    ASSERT_TRUE(port.OpenFromString(strText.c_str())) << GetLastError();

    ASSERT_TRUE(WriteText(port, "hello"));
    EXPECT_EQ(ReceiveFrom(peer.Fd(), 5), "hello");

    // Both test sockets send to the port's local address, so only the sender's address tells them
    // apart.
    sockaddr_in to = LoopbackAddress(nLocal);
    auto sendFrom = [&to](int fd, const char* psz) {
        ASSERT_GT(::sendto(fd, psz, strlen(psz), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  0);
    };
    // The stranger's datagram is dropped; the block waits on for the peer's.
    sendFrom(stranger.Fd(), "bogus");
    sendFrom(peer.Fd(), "reply");
    // The 5-byte block gets "reply", not "bogus", although the stranger sent first.
    EXPECT_EQ(ReadBlockText(port, 5, 2000), "reply");
}

TEST(SocketPort, CloseFromAnotherThreadEndsABlockedReadAtOnce) {
    CTestSocket listener(SOCK_STREAM);
    CPortIO_All port;
    ASSERT_TRUE(port.OpenFromString(LoopbackText(listener.Port()).c_str()));
    int fdPeer = listener.Accept();
    struct {
        std::atomic<bool> bTold{false};
        std::promise<void> gotFirst;
    } first;
    // The test relies on direction 1 firing for the received "ab". The exchange lets only the
    // first such call set the promise, since a second set_value would throw.
    port.SetMonitor(&first, [](void* pUser, int nDirection, const BYTE*, DWORD) {
        auto* pFirst = static_cast<decltype(first)*>(pUser);
        if (nDirection == 1 && !pFirst->bTold.exchange(true))
            pFirst->gotFirst.set_value();
    });
    std::promise<pid_t> tid;
    auto reader = std::async(std::launch::async, [&] {
        // The reader's kernel thread id lets WaitUntilBlockedInPoll see when that thread sleeps in
        // poll.
        tid.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
        // Asks for 8 bytes with a 4 s time-out. Only 2 are sent, so the read blocks once it has
        // them.
        return ReadBlockText(port, 8, 4000);
    });
    SendTo(fdPeer, "ab");
    ASSERT_EQ(first.gotFirst.get_future().wait_for(5s), std::future_status::ready);
    // Close only once the read waits for the rest: a close that comes first
    // is a read on a closed port, not a blocked read ended.
    ASSERT_TRUE(WaitUntilBlockedInPoll(tid.get_future().get()));
    port.Close();
    // 3 s is less than the read's 4 s time-out, so a ready future means Close ended the read, not
    // the time-out.
    ASSERT_EQ(reader.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(reader.get(), "<failed 995>");
    ::close(fdPeer);
}

TEST(Socks5, RealProxyConnectsAndCarriesBytes) {
    CTestSocksProxy proxy;
    // The test is skipped, not failed, when the proxy cannot be started.
    if (!proxy.Ready())
        GTEST_SKIP() << CTestSocksProxy::kProgram << " is not installed (scripts/install-deps.sh)";
    CTestSocket target(SOCK_STREAM);
    CPortIO_All port;
    SetProxyClient(port, L"127.0.0.1", target.Port(), proxy.Port(), PROXYTYPE_SOCKS5);
    ASSERT_TRUE(port.Open()) << GetLastError();
    int fdPeer = target.Accept();
    ASSERT_GE(fdPeer, 0);
    ASSERT_TRUE(WriteText(port, "frame!"));
    EXPECT_EQ(ReceiveFrom(fdPeer, 6), "frame!");
    SendTo(fdPeer, "answer");
    EXPECT_EQ(ReadBlockText(port, 6, 2000), "answer");
    ::close(fdPeer);
    EXPECT_EQ(ReadBlockText(port, 1, 2000), "<failed 10054>");
}

TEST(Socks5, RealProxyRefusalsAndHostsTooLongFailTheOpen) {
    CTestSocksProxy proxy;
    if (!proxy.Ready())
        GTEST_SKIP() << CTestSocksProxy::kProgram << " is not installed (scripts/install-deps.sh)";
    CPortIO_All port;
    // Nothing listens on the target port, so the proxy's failure to connect becomes
    // WSAECONNREFUSED from Open.
    SetProxyClient(port, L"127.0.0.1", FreeLoopbackPort(), proxy.Port(), PROXYTYPE_SOCKS5);
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNREFUSED));
    EXPECT_FALSE(port.IsOpen());

    // SOCKS5 sends a domain name's length in one byte, so a 256-character host cannot be sent and
    // the open fails before it starts.
    ASSERT_TRUE(port.SetProperty(PROP_HOST, VariantFromText(std::wstring(256, L'a'))));
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(port.IsOpen());
}

// A proxy that answers from a script, to see the exact bytes and odd answers.
struct ProxyScript {
    std::string strChoice; // answer to the greeting
    std::string strReply;  // answer to the request; empty: none expected
    DWORD dwError;         // the open's error; 0 for success
};

// Each ProxyScript runs one handshake against a listener that the test plays as the proxy.
class ScriptedSocks5Test : public testing::TestWithParam<ProxyScript> {};

TEST_P(ScriptedSocks5Test, HandshakeFollowsTheProtocol) {
    const ProxyScript& script = GetParam();
    CTestSocket proxy(SOCK_STREAM);
    // Reads the 3-byte greeting and answers with strChoice. When a reply is scripted, it reads the
    // 12-byte request (7 fixed bytes plus the five letters of "board") and answers with strReply,
    // then "tail" as the first target bytes.
    auto server = std::async(std::launch::async, [&] {
        int fd = proxy.Accept();
        std::string strSeen = ReceiveFrom(fd, 3);
        SendTo(fd, script.strChoice);
        if (!script.strReply.empty()) {
            strSeen += ReceiveFrom(fd, 7 + 5);
            SendTo(fd, script.strReply + "tail");
        }
        return std::make_pair(fd, strSeen);
    });
    CPortIO_All port;
    SetProxyClient(port, L"board", 0x1234, proxy.Port(), PROXYTYPE_SOCKS5);
    BOOL bOpen = port.Open();
    DWORD dwError = GetLastError();
    // Waits for the proxy side to finish before its view is checked.
    auto [fd, strSeen] = server.get();
    std::string strExpected("\x05\x01\x00", 3);
    if (!script.strReply.empty())
        strExpected += std::string("\x05\x01\x00\x03\x05"
                                   "board\x12\x34",
                                   12);
    EXPECT_EQ(strSeen, strExpected);
    if (script.dwError == 0) {
        ASSERT_TRUE(bOpen) << dwError;
        // The bound address is consumed; the target's bytes come next.
        EXPECT_EQ(ReadBlockText(port, 4, 2000), "tail");
    } else {
        EXPECT_FALSE(bOpen);
        EXPECT_EQ(dwError, script.dwError);
    }
    ::close(fd);
}

// The first two scripts differ only in how the reply writes the bound address, and both must leave
// "tail" as the first data. The others fail either at the answer to the greeting or at the reply,
// each with its own error.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptedSocks5Test,
    testing::Values(ProxyScript{std::string("\x05\x00", 2),
                                std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x10\x00", 10), 0},
                    ProxyScript{std::string("\x05\x00", 2),
                                std::string("\x05\x00\x00\x03\x03"
                                            "abc\x10\x00",
                                            10),
                                0},
                    ProxyScript{std::string("\x05\x02", 2), "", ERROR_ACCESS_DENIED},
                    ProxyScript{std::string("\x05\xFF", 2), "", ERROR_ACCESS_DENIED},
                    ProxyScript{std::string("\x04\x00", 2), "", ERROR_INVALID_DATA},
                    ProxyScript{std::string("\x05\x00", 2), std::string("\x05\x04\x00\x01", 4),
                                WSAEHOSTUNREACH},
                    ProxyScript{std::string("\x05\x00", 2), std::string("\x05\x01\x00\x01", 4),
                                ERROR_CONNECTION_REFUSED}));

TEST(Socks5, OtherProxyTypesAreRefusedAfterConnecting) {
    // Only SOCKS5 is spoken. Other proxy types get a TCP connection that is closed again without
    // any bytes.
    for (int nType : {PROXYTYPE_SOCKS4, PROXYTYPE_HTTP}) {
        CTestSocket proxy(SOCK_STREAM);
        CPortIO_All port;
        SetProxyClient(port, L"board", 80, proxy.Port(), nType);
        EXPECT_FALSE(port.Open());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DS_NOT_SUPPORTED));
        EXPECT_FALSE(port.IsOpen());
        int fd = proxy.Accept();
        ASSERT_GE(fd, 0); // the connection was made, and is closed again
        // An empty read within 2000 ms shows the port closed the connection without sending
        // anything.
        EXPECT_EQ(ReceiveFrom(fd, 1, 2000), "");
        ::close(fd);
    }
}

TEST(SocketPort, ThreadedConnectIsPendingUntilTheProxyAnswers) {
    CTestSocket proxy(SOCK_STREAM);
    CPortIO_All port;
    SetProxyClient(port, L"board", 80, proxy.Port(), PROXYTYPE_SOCKS5);
    // With PROP_OPENASYNC, Open returns TRUE at once while the connect, including the SOCKS5
    // handshake, runs on another thread.
    ASSERT_TRUE(port.SetProperty(PROP_OPENASYNC, VariantFromInt(1)));
    ASSERT_TRUE(port.Open());
    int fd = proxy.Accept();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReceiveFrom(fd, 3), std::string("\x05\x01\x00", 3));
    // The greeting is unanswered: the connect cannot have ended.
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));

    // A receiver installed now waits for the connect, then hears the target.
    std::promise<std::pair<BOOL, DWORD>> heard;
    // Runs on the receiver thread after the connect has ended. It records IsOpen and the last
    // error, drains the data, and removes itself with a null handler so the promise is set only
    // once.
    auto handler = [](CPortIO* pPort, void* pContext) -> int {
        BOOL bOpen = pPort->IsOpen();
        DWORD dwError = GetLastError();
        BYTE buf[8];
        pPort->Read(buf, sizeof buf);
        pPort->SetReceiver(nullptr, nullptr, nullptr, nullptr);
        static_cast<std::promise<std::pair<BOOL, DWORD>>*>(pContext)->set_value({bOpen, dwError});
        return 0;
    };
    // Installing a receiver succeeds while the connect is still pending.
    ASSERT_TRUE(port.SetReceiver(handler, &heard, nullptr, nullptr));
    SendTo(fd, std::string("\x05\x00", 2));
    // The 12-byte request for "board":80 must arrive before the reply is sent.
    EXPECT_EQ(ReceiveFrom(fd, 12).size(), 12u);
    // Four data bytes follow the reply in the same send, so the receiver has something to read.
    SendTo(fd, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x10\x00", 10) + "data");
    auto future = heard.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    auto [bOpen, dwError] = future.get();
    EXPECT_TRUE(bOpen);
    EXPECT_EQ(dwError, 0u);
    ::close(fd);
}

TEST(SocketPort, CloseEndsAThreadedConnectThatWaitsForTheProxy) {
    CTestSocket proxy(SOCK_STREAM);
    CPortIO_All port;
    SetProxyClient(port, L"board", 80, proxy.Port(), PROXYTYPE_SOCKS5);
    ASSERT_TRUE(port.SetProperty(PROP_OPENASYNC, VariantFromInt(1)));
    ASSERT_TRUE(port.Open());
    int fd = proxy.Accept();
    EXPECT_EQ(ReceiveFrom(fd, 3).size(), 3u);
    // Close runs on its own thread, so a hang shows up as a failed wait here instead of blocking
    // the test.
    auto closer = std::async(std::launch::async, [&] { port.Close(); });
    EXPECT_EQ(closer.wait_for(3s), std::future_status::ready);
    EXPECT_FALSE(port.IsOpen());
    ::close(fd);
}

} // namespace
