// The board simulator as a child process: started with the given options,
// its endpoints read from the lines it prints when ready, stopped with
// SIGTERM.
#pragma once

#include <string>
#include <vector>

class CSimProcess {
public:
    CSimProcess() = default;
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    // Runs QUORVEL_BIN_DIR/quorvel-board-sim with args (plus "NAME=value"
    // entries added to its environment) and waits until it printed one line
    // per endpoint asked for (--tcp, --pty, --http). False when it did not.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

    const std::string& Tcp() const { return m_strTcp; }   // "ADDR:PORT"
    const std::string& Pty() const { return m_strPty; }   // slave path
    const std::string& Http() const { return m_strHttp; } // "ADDR:PORT"

    // SIGTERM, then waits; the exit status, or -1 when it did not exit normally.
    int Stop();

private:
    int m_pid = -1;
    int m_fdOut = -1;
    std::string m_strTcp, m_strPty, m_strHttp;
};

// A child process run to its end: exit status and what it wrote.
struct _RUNRESULT {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

// Runs argv[0] with the arguments and extra environment entries, stdin from
// /dev/null; waits for it to end.
_RUNRESULT RunProcess(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env = {});

// Starts a process in the background with stdout and stderr to /dev/null;
// returns its pid. KillProcess ends it (SIGTERM) and waits.
int SpawnProcess(const std::vector<std::string>& argv);
void KillProcess(int pid);

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeTcpPort();

// A child process that runs in the background while the test watches its
// stdout, e.g. to interrupt it at a given point.
class CChildProcess {
public:
    ~CChildProcess();
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // Reads stdout until it holds strText; false when the child ended or
    // 20 s passed first.
    bool WaitForOutput(const std::string& strText);
    void Signal(int nSignal);
    // Waits for the end; the exit status and everything it wrote.
    _RUNRESULT Finish();

private:
    int m_pid = -1;
    int m_fdOut = -1;
    int m_fdErr = -1;
    std::string m_strOut;
};
