// Request/reply round trip as the update engine makes it (Write 6 bytes,
// ReadBlock 6 bytes with a 2000 ms time-out) over loopback TCP and over a
// pty, each against an echo peer, next to a bare poll()+read()/write() loop
// on the same kind of descriptor. The difference is what the port's watcher
// hand-off and locks cost per frame.
#include "portio/PortIO_All.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kFrame = 6;
const BYTE kRequest[kFrame] = {0x55, 0x01, 0x00, 0x10, 0x20, 0x30};

// Echoes everything read from fd back into it until the other side goes.
void Echo(int fd) {
    char buf[256];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0 || write(fd, buf, static_cast<size_t>(n)) != n)
            break;
    }
}

// The bare loop: one write, then poll and read until the frame is back.
bool BareRoundTrip(int fd) {
    if (write(fd, kRequest, kFrame) != static_cast<ssize_t>(kFrame))
        return false;
    BYTE reply[kFrame];
    size_t nDone = 0;
    while (nDone < kFrame) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 2000) != 1)
            return false;
        ssize_t n = read(fd, reply + nDone, kFrame - nDone);
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    return true;
}

bool PortRoundTrip(CPortIO& port) {
    BYTE reply[kFrame];
    return port.Write(kRequest, kFrame) && port.ReadBlock(reply, kFrame, 2000);
}

// A loopback listener whose every accepted connection gets an echo thread.
class CTcpEchoServer {
public:
    CTcpEchoServer() {
        m_fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLength = sizeof addr;
        if (bind(m_fdListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(m_fdListen, 4) != 0 ||
            getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&addr), &nLength) != 0)
            std::abort();
        m_nPort = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] {
            for (;;) {
                int fd = accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                int nOn = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
                m_echoes.emplace_back([fd] {
                    Echo(fd);
                    close(fd);
                });
            }
        });
    }
    ~CTcpEchoServer() {
        shutdown(m_fdListen, SHUT_RDWR);
        m_acceptor.join();
        close(m_fdListen);
        for (std::thread& echo : m_echoes)
            echo.join();
    }
    unsigned short Port() const { return m_nPort; }

private:
    int m_fdListen = -1;
    unsigned short m_nPort = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_echoes;
};

// A pty whose master side echoes on its own thread.
class CPtyEcho {
public:
    CPtyEcho() {
        int fdSlave = -1;
        if (openpty(&m_fdMaster, &fdSlave, nullptr, nullptr, nullptr) != 0)
            std::abort();
        char szName[128] = {};
        ttyname_r(fdSlave, szName, sizeof szName);
        m_strSlave = szName;
        termios tio{};
        tcgetattr(fdSlave, &tio);
        cfmakeraw(&tio);
        tcsetattr(fdSlave, TCSANOW, &tio);
        m_fdSlaveHold = fdSlave;
        m_echo = std::thread([fd = m_fdMaster] { Echo(fd); });
    }
    ~CPtyEcho() {
        // Hanging up the slave side makes the master's read fail.
        close(m_fdSlaveHold);
        m_echo.join();
        close(m_fdMaster);
    }
    const std::string& SlavePath() const { return m_strSlave; }
    int SlaveFd() const { return m_fdSlaveHold; }

private:
    int m_fdMaster = -1;
    int m_fdSlaveHold = -1;
    std::string m_strSlave;
    std::thread m_echo;
};

void BM_TcpPortRoundTrip(benchmark::State& state) {
    CTcpEchoServer server;
    CPortIO_All port;
    std::wstring strText = L"127.0.0.1:" + std::to_wstring(server.Port());
    if (!port.OpenFromString(strText.c_str())) {
        state.SkipWithError("cannot open the socket port");
        return;
    }
    for (auto _ : state)
        if (!PortRoundTrip(port)) {
            state.SkipWithError("round trip failed");
            break;
        }
    port.Close();
}

void BM_TcpBareRoundTrip(benchmark::State& state) {
    CTcpEchoServer server;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(server.Port());
    int nOn = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : state)
        if (!BareRoundTrip(fd)) {
            state.SkipWithError("round trip failed");
            break;
        }
    close(fd);
}

void BM_PtyPortRoundTrip(benchmark::State& state) {
    CPtyEcho pty;
    CPortIO_All port;
    std::wstring strText(pty.SlavePath().begin(), pty.SlavePath().end());
    strText += L":115200";
    if (!port.OpenFromString(strText.c_str())) {
        state.SkipWithError("cannot open the serial port");
        return;
    }
    for (auto _ : state)
        if (!PortRoundTrip(port)) {
            state.SkipWithError("round trip failed");
            break;
        }
    port.Close();
}

void BM_PtyBareRoundTrip(benchmark::State& state) {
    CPtyEcho pty;
    for (auto _ : state)
        if (!BareRoundTrip(pty.SlaveFd())) {
            state.SkipWithError("round trip failed");
            break;
        }
}

// Medians over repetitions are the figures to compare; real time, since the
// work is spread over the echo peer's thread and the port's watcher.
#define ROUND_TRIP_BENCHMARK(fn)                                                                   \
    BENCHMARK(fn)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.3)

ROUND_TRIP_BENCHMARK(BM_TcpBareRoundTrip);
ROUND_TRIP_BENCHMARK(BM_TcpPortRoundTrip);
ROUND_TRIP_BENCHMARK(BM_PtyBareRoundTrip);
ROUND_TRIP_BENCHMARK(BM_PtyPortRoundTrip);

} // namespace
