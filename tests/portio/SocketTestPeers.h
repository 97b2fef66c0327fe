// Loopback peers for the socket port tests: a TCP listener the test accepts
// on, a UDP socket, a free port number, and a real SOCKS5 proxy process.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

inline sockaddr_in LoopbackAddress(unsigned short nPort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(nPort);
    return addr;
}

inline unsigned short BoundPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// A socket bound to an ephemeral loopback port; nType SOCK_STREAM listens.
class CTestSocket {
public:
    explicit CTestSocket(int nType) {
        m_fd = ::socket(AF_INET, nType | SOCK_CLOEXEC, 0);
        sockaddr_in addr = LoopbackAddress(0);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        if (nType == SOCK_STREAM) {
            EXPECT_EQ(::listen(m_fd, 8), 0);
        }
        m_nPort = BoundPort(m_fd);
    }
    ~CTestSocket() { Close(); }
    CTestSocket(const CTestSocket&) = delete;
    CTestSocket& operator=(const CTestSocket&) = delete;

    int Fd() const { return m_fd; }
    unsigned short Port() const { return m_nPort; }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Accepts one connection within nMs; -1 when none came.
    int Accept(int nMs = 5000) const {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, nMs) != 1)
            return -1;
        return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int m_fd = -1;
    unsigned short m_nPort = 0;
};

// Reads exactly n bytes from fd, or what came within nMs.
inline std::string ReceiveFrom(int fd, size_t n, int nMs = 5000) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (out.size() < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buf[512];
        ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

inline void SendTo(int fd, const std::string& str) {
    ASSERT_EQ(::send(fd, str.data(), str.size(), MSG_NOSIGNAL), static_cast<ssize_t>(str.size()));
}

// A loopback port nobody listens on (taken from the system, then let go).
inline unsigned short FreeLoopbackPort() {
    CTestSocket probe(SOCK_STREAM);
    return probe.Port();
}

// The SOCKS5 proxy the tests go through: the system's microsocks on a free
// loopback port, started here and ended when the object goes.
class CTestSocksProxy {
public:
    static constexpr const char* kProgram = "/usr/bin/microsocks";

    CTestSocksProxy() {
        if (::access(kProgram, X_OK) != 0)
            return;
        m_nPort = FreeLoopbackPort();
        std::string strPort = std::to_string(m_nPort);
        const char* argv[] = {kProgram, "-i", "127.0.0.1", "-p", strPort.c_str(), nullptr};
        // Its line per client would only clutter the test output.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int nSpawn =
            ::posix_spawn(&m_pid, kProgram, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (nSpawn != 0) {
            m_pid = -1;
            return;
        }
        // The proxy is a separate process: poll its port until it accepts.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr = LoopbackAddress(m_nPort);
            bool bUp = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (bUp) {
                m_bReady = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~CTestSocksProxy() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int nStatus = 0;
            ::waitpid(m_pid, &nStatus, 0);
        }
    }
    CTestSocksProxy(const CTestSocksProxy&) = delete;
    CTestSocksProxy& operator=(const CTestSocksProxy&) = delete;

    bool Ready() const { return m_bReady; }
    unsigned short Port() const { return m_nPort; }

private:
    pid_t m_pid = -1;
    unsigned short m_nPort = 0;
    bool m_bReady = false;
};
