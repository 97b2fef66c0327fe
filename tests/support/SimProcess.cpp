/*
 * Starts child processes with posix_spawn and collects what they write through close-on-exec
 * pipes. Every helper goes through Spawn: stdin comes from /dev/null, stdout and stderr go to a
 * pipe end, to /dev/null or stay inherited, and the parent's environment is passed on with extra
 * entries appended. CSimProcess reads the simulator's stdout line by line until each requested
 * endpoint has been announced. RunProcess and CChildProcess::Finish drain stdout and stderr on two
 * threads before reaping with waitpid. Each owner closes its copies of the write ends right after
 * spawning, since a reader sees end of file only once no write end is open.
 */
#include "tests/support/SimProcess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace {

// Builds the null-terminated pointer array posix_spawn wants; the pointers point into strings, so
// strings must stay alive and unchanged until the spawn returns.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const auto& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** p = environ; *p != nullptr; ++p)
        env.emplace_back(*p);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Spawns argv with stdin from /dev/null and the given descriptors (or
// /dev/null for -1) as stdout and stderr.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int fdOut,
          int fdErr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (fdOut >= 0)
        posix_spawn_file_actions_adddup2(&actions, fdOut, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Any other negative value, such as the -2 that Start passes, adds no action, so the child
    // keeps this process's stderr.
    if (fdErr >= 0)
        posix_spawn_file_actions_adddup2(&actions, fdErr, 2);
    else if (fdErr == -1)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // envs must outlive envp because envp points into it, just as args points into argv.
    auto args = CStrings(argv);
    auto envs = Environment(env);
    auto envp = CStrings(envs);
    pid_t pid = -1;
    // posix_spawn does no PATH search on argv[0] and reports failure as a nonzero error number,
    // which is mapped to -1 here.
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// -1 covers both a failed waitpid and a child ended by a signal, so a child killed by an unhandled
// SIGTERM yields -1 rather than a status.
int WaitExit(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Blocks until end of file or a read error; end of file only comes once every write end of the
// pipe is closed.
void ReadAll(int fd, std::string& out) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

CSimProcess::~CSimProcess() {
    Stop();
}

// Only the exact arguments "--tcp", "--pty" and "--http" count toward the lines to wait for, and
// the 10 s poll limit applies to each read, not to the whole wait.
bool CSimProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::vector<std::string> argv = {std::string(QUORVEL_BIN_DIR) + "/quorvel-board-sim"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The simulator's own log (stderr) goes to the test's stderr.
    m_pid = Spawn(argv, env, fds[1], -2);
    // With the parent's write end closed, read returns 0 if the simulator exits early, so Start
    // fails at once.
    close(fds[1]);
    m_fdOut = fds[0];
    if (m_pid < 0)
        return false;

    size_t nWanted = 0;
    for (const auto& a : args)
        if (a == "--tcp" || a == "--pty" || a == "--http")
            ++nWanted;
    std::string strPending;
    size_t nSeen = 0;
    while (nSeen < nWanted) {
        pollfd pfd{m_fdOut, POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0)
            return false;
        char buffer[512];
        ssize_t n = read(m_fdOut, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        strPending.append(buffer, static_cast<size_t>(n));
        size_t nEnd;
        while ((nEnd = strPending.find('\n')) != std::string::npos) {
            std::string strLine = strPending.substr(0, nEnd);
            strPending.erase(0, nEnd + 1);
            if (strLine.rfind("tcp ", 0) == 0)
                m_strTcp = strLine.substr(4);
            else if (strLine.rfind("pty ", 0) == 0)
                m_strPty = strLine.substr(4);
            else if (strLine.rfind("http ", 0) == 0)
                m_strHttp = strLine.substr(5);
            else
                continue;
            ++nSeen;
        }
    }
    return true;
}

// A second call sends no signal and returns -1, because both members are reset here.
int CSimProcess::Stop() {
    int nExit = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        nExit = WaitExit(m_pid);
        m_pid = -1;
    }
    if (m_fdOut >= 0) {
        close(m_fdOut);
        m_fdOut = -1;
    }
    return nExit;
}

_RUNRESULT RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    _RUNRESULT result;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return result;
    int pid = Spawn(argv, env, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    if (pid > 0) {
        // Drain both pipes at once so neither side can block the child.
        std::thread errReader([&] { ReadAll(err[0], result.strErr); });
        ReadAll(out[0], result.strOut);
        errReader.join();
        result.nExit = WaitExit(pid);
    }
    close(out[0]);
    close(err[0]);
    return result;
}

int SpawnProcess(const std::vector<std::string>& argv) {
    return Spawn(argv, {}, -1, -1);
}

void KillProcess(int pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        WaitExit(pid);
    }
}

// Binding port 0 of the zeroed address lets the kernel choose a free port, which getsockname reads
// back before the socket is closed.
int FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// A child that is still running is killed and then reaped by Finish; once Finish has run, m_pid is
// -1 and both calls do nothing.
CChildProcess::~CChildProcess() {
    if (m_pid > 0)
        Signal(SIGKILL);
    Finish();
}

bool CChildProcess::Start(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return false;
    m_pid = Spawn(argv, env, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    m_fdOut = out[0];
    m_fdErr = err[0];
    return m_pid > 0;
}

// m_strOut keeps everything read so far, so text already seen matches at once; each poll waits up
// to 20 s for more data.
bool CChildProcess::WaitForOutput(const std::string& strText) {
    while (m_strOut.find(strText) == std::string::npos) {
        pollfd pfd{m_fdOut, POLLIN, 0};
        if (poll(&pfd, 1, 20000) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = read(m_fdOut, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_strOut.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

void CChildProcess::Signal(int nSignal) {
    if (m_pid > 0)
        kill(m_pid, nSignal);
}

// The rest of stdout is appended to m_strOut, so strOut also holds what WaitForOutput read
// earlier.
_RUNRESULT CChildProcess::Finish() {
    _RUNRESULT result;
    if (m_pid <= 0)
        return result;
    std::thread errReader([&] { ReadAll(m_fdErr, result.strErr); });
    ReadAll(m_fdOut, m_strOut);
    errReader.join();
    result.nExit = WaitExit(m_pid);
    result.strOut = m_strOut;
    m_pid = -1;
    close(m_fdOut);
    close(m_fdErr);
    return result;
}
