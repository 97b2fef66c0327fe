#include "SimProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point tEnd) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - Clock::now());
    return ms.count() < 0 ? 0 : static_cast<int>(ms.count());
}

// Waits for events on fd until the deadline; false on time-out.
bool WaitFor(int fd, short nEvents, Clock::time_point tEnd) {
    pollfd pfd{fd, nEvents, 0};
    for (;;) {
        const int n = ::poll(&pfd, 1, MsLeft(tEnd));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

std::size_t ExpectedEndpoints(const std::vector<std::string>& args) {
    std::size_t n = 0;
    for (const auto& strArg : args)
        n += strArg == "--tcp" || strArg == "--pty" || strArg == "--http";
    return n;
}

} // namespace

CSimProcess::CSimProcess(std::vector<std::string> args, std::vector<std::string> env) {
    static int s_nInstance = 0;
    m_strLogPath = ::testing::TempDir() + "sim-" + std::to_string(::getpid()) + "-" +
                   std::to_string(++s_nInstance) + ".log";
    const std::size_t nEndpoints = ExpectedEndpoints(args);

    int fdPipe[2];
    EXPECT_EQ(::pipe2(fdPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fdPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_strLogPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);

    const std::string strBinary = std::string(QUORVEL_BIN_DIR) + "/quorvel-board-sim";
    args.insert(args.begin(), strBinary);
    std::vector<char*> argv;
    for (auto& strArg : args)
        argv.push_back(strArg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** p = environ; *p; ++p)
        envp.push_back(*p);
    for (auto& strEntry : env)
        envp.push_back(strEntry.data());
    envp.push_back(nullptr);

    const int nError =
        ::posix_spawn(&m_pid, strBinary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fdPipe[1]);
    m_fdStdout = fdPipe[0];
    if (nError != 0) {
        ADD_FAILURE() << "cannot start " << strBinary;
        m_pid = -1;
        return;
    }

    // The endpoint lines, read with a deadline.
    const auto tEnd = Clock::now() + TEST_DEADLINE;
    std::string strBuffer;
    while (m_endpoints.size() < nEndpoints) {
        if (!WaitFor(m_fdStdout, POLLIN, tEnd))
            break;
        char buffer[256];
        const ssize_t n = ::read(m_fdStdout, buffer, sizeof buffer);
        if (n <= 0)
            break;
        strBuffer.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t nEol; (nEol = strBuffer.find('\n')) != std::string::npos;) {
            const std::string strLine = strBuffer.substr(0, nEol);
            strBuffer.erase(0, nEol + 1);
            const auto nSpace = strLine.find(' ');
            m_endpoints[strLine.substr(0, nSpace)] = strLine.substr(nSpace + 1);
        }
    }
    EXPECT_EQ(m_endpoints.size(), nEndpoints) << "simulator log:\n" << Log();
}

CSimProcess::~CSimProcess() {
    if (m_pid > 0)
        Stop(SIGKILL);
    if (m_fdStdout >= 0)
        ::close(m_fdStdout);
    ::unlink(m_strLogPath.c_str());
}

std::string CSimProcess::Endpoint(const std::string& strKind) const {
    const auto it = m_endpoints.find(strKind);
    return it == m_endpoints.end() ? std::string() : it->second;
}

int CSimProcess::TcpPort() const {
    const std::string strEndpoint = Endpoint("tcp");
    return std::atoi(strEndpoint.substr(strEndpoint.rfind(':') + 1).c_str());
}

int CSimProcess::Stop(int nSignal) {
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, nSignal);
    // The end of its stdout tells that the process is gone; a simulator that
    // hangs on exit fails the deadline.
    const auto tEnd = Clock::now() + TEST_DEADLINE;
    bool bEnded = false;
    while (!bEnded && WaitFor(m_fdStdout, POLLIN, tEnd)) {
        char buffer[256];
        bEnded = ::read(m_fdStdout, buffer, sizeof buffer) <= 0;
    }
    if (!bEnded)
        ::kill(m_pid, SIGKILL);
    int nStatus = 0;
    ::waitpid(m_pid, &nStatus, 0);
    m_pid = -1;
    return bEnded && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

std::string CSimProcess::Log() const {
    std::ifstream file(m_strLogPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int RunSimToEnd(const std::vector<std::string>& args) {
    const std::string strBinary = std::string(QUORVEL_BIN_DIR) + "/quorvel-board-sim";
    std::vector<std::string> all{strBinary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& strArg : all)
        argv.push_back(strArg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int nError =
        ::posix_spawn(&pid, strBinary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0)
        return -1;
    // It must end by itself: a usage error never starts the event loop.
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

CLink CLink::Tcp(int nPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return CLink(fd);
}

CLink CLink::Serial(const std::string& strPath) {
    const int fd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << strPath;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return CLink(fd);
}

CLink::CLink(CLink&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CLink::~CLink() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void CLink::Send(const Bytes& bytes) {
    std::size_t nDone = 0;
    while (nDone < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + nDone, bytes.size() - nDone);
        ASSERT_GT(n, 0);
        nDone += static_cast<std::size_t>(n);
    }
}

Bytes CLink::Receive(std::size_t n) {
    Bytes bytes;
    const auto tEnd = Clock::now() + TEST_DEADLINE;
    while (bytes.size() < n && WaitFor(m_fd, POLLIN, tEnd)) {
        std::uint8_t buffer[1024];
        const ssize_t nRead = ::read(m_fd, buffer, std::min(sizeof buffer, n - bytes.size()));
        if (nRead <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + nRead);
    }
    return bytes;
}

bool CLink::WaitClosed() {
    const auto tEnd = Clock::now() + TEST_DEADLINE;
    std::uint8_t b;
    while (WaitFor(m_fd, POLLIN, tEnd)) {
        const ssize_t n = ::read(m_fd, &b, 1);
        if (n <= 0)
            return true; // end of stream, or EIO on a pty whose master is gone
    }
    return false;
}

Bytes Frame(std::uint8_t bCode, std::uint32_t dwAddress, const Bytes& tail) {
    Bytes frame{0x55, bCode};
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<std::uint8_t>(dwAddress >> (8 * i)));
    frame.insert(frame.end(), tail.begin(), tail.end());
    return frame;
}

Bytes WriteFrame(std::uint32_t dwAddress, std::uint8_t bFill) {
    return Frame(1, dwAddress, Bytes(512, bFill));
}

Bytes StatusReply(std::int32_t nStatus) {
    return Frame(3, static_cast<std::uint32_t>(nStatus));
}
