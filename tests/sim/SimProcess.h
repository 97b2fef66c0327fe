// Runs quorvel-board-sim as a child process and talks to it the way the host
// does: over a real loopback socket and a real pseudo-terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

constexpr auto TEST_DEADLINE = std::chrono::seconds(10);

class CSimProcess {
public:
    // Starts the simulator with args (and extra environment entries
    // "NAME=value") and waits until it has printed one line for each endpoint
    // it was asked for. Fails the current test when it does not.
    CSimProcess(std::vector<std::string> args, std::vector<std::string> env = {});
    ~CSimProcess();

    // "127.0.0.1:40123" for "tcp", "/dev/pts/5" for "pty", and so on.
    std::string Endpoint(const std::string& strKind) const;
    int TcpPort() const;

    // Sends the signal and waits for the exit; the exit status, or -1 when the
    // process did not end normally in time.
    int Stop(int nSignal);
    // Everything the simulator wrote to stderr so far (complete after Stop).
    std::string Log() const;

private:
    int m_pid = -1;
    int m_fdStdout = -1;
    std::string m_strLogPath;
    std::map<std::string, std::string> m_endpoints;
};

// Runs the simulator to its end with args; its exit status.
int RunSimToEnd(const std::vector<std::string>& args);

// One connection to an endpoint that carries boot-loader frames.
class CLink {
public:
    static CLink Tcp(int nPort);
    static CLink Serial(const std::string& strPath); // a pty slave, raw mode
    CLink(CLink&& other) noexcept;
    ~CLink();

    void Send(const Bytes& bytes);
    // Exactly n bytes within the deadline, or fewer when the link ends first.
    Bytes Receive(std::size_t n);
    // True when the peer ends the link (end of stream or hang-up) in time.
    bool WaitClosed();

private:
    explicit CLink(int fd) : m_fd(fd) {}
    int m_fd;
};

// Request frames as the host builds them.
Bytes Frame(std::uint8_t bCode, std::uint32_t dwAddress, const Bytes& tail = {});
Bytes WriteFrame(std::uint32_t dwAddress, std::uint8_t bFill);
Bytes StatusReply(std::int32_t nStatus);
