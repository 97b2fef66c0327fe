/*
 * Gathers a job command's connection options into a shared struct of optionals and lays them, with
 * the prepare overrides, over the stored settings. It also waits for the job thread, turning
 * SIGINT and SIGTERM into stop requests. CJobSignals must block these signals before the thread
 * starts, so they stay pending for the signalfd.
 */
#include "cli/CmdJobOptions.h"

#include "ui/logchannel/Utf8.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

void CJobOptions::Add(CLI::App& cmd, bool bPrepare) {
    if (bPrepare)
        m_prepare.AddPrepareOptions(cmd);
    // The callbacks capture the shared pointer rather than this, so the struct they write stays
    // alive with them.
    auto pValues = m_pValues;
    cmd.add_option_function<std::string>(
           "--port", [pValues](const std::string& s) { pValues->strPort = s; },
           "How the board is reached: COMn or /dev/... [:baud:bits:parity:stop], or host:port")
        ->type_name("TEXT");
    cmd.add_flag_callback(
        "--post-reset", [pValues] { pValues->bPostReset = true; },
        "Reset the board into its boot loader before the job");
    cmd.add_flag_callback(
        "--no-post-reset", [pValues] { pValues->bPostReset = false; },
        "Do not reset the board before the job");
    cmd.add_option_function<std::string>(
           "--proxy", [pValues](const std::string& s) { pValues->strProxy = s; },
           "SOCKS5 proxy for network connections (empty text: none)")
        ->type_name("HOST:PORT");
    // Each callback holds a reference into the struct, which m_pValues and the other callbacks
    // keep alive.
    const auto waitOption = [&cmd](const char* pszName, std::optional<int>& nValue,
                                   const char* pszHelp) {
        cmd.add_option_function<int>(
               pszName, [&nValue](int n) { nValue = n; }, pszHelp)
            ->type_name("MS")
            ->check(CLI::NonNegativeNumber);
    };
    waitOption("--reset-wait", pValues->nResetWait, "Pause after a serial reset (default 6000)");
    waitOption("--http-reset-wait", pValues->nHttpResetWait,
               "Pause after an HTTP reset (default 4000)");
    waitOption("--boot-server-wait", pValues->nBootServerWait,
               "Pause after switching the boot server (default 2000)");
}

_SETTINGS CJobOptions::Load() const {
    _SETTINGS s = m_prepare.Load();
    const _JOBOPTIONVALUES& v = *m_pValues;
    if (v.strPort)
        s.m_Port = FromUtf8(*v.strPort);
    if (v.strProxy)
        s.m_Proxy = FromUtf8(*v.strProxy);
    // Only options that were given override; an unset optional leaves the stored value.
    if (v.bPostReset)
        s.m_PostReset = *v.bPostReset ? 1 : 0;
    if (v.nResetWait)
        s.m_ResetWait = *v.nResetWait;
    if (v.nHttpResetWait)
        s.m_HttpResetWait = *v.nHttpResetWait;
    if (v.nBootServerWait)
        s.m_BootServerWait = *v.nBootServerWait;
    // A set but empty variable still replaces the stored password.
    if (const char* pszPassword = std::getenv("QUORVEL_BOARD_PASSWORD"))
        s.m_BoardPassword = FromUtf8(pszPassword);
    return s;
}

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

CJobSignals::CJobSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, &m_old);
}

CJobSignals::~CJobSignals() {
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

bool WaitForJob(const HTHREAD& hThread, const std::function<void()>& requestStop) {
    const sigset_t set = StopSignals();
    // Reads the signals that CJobSignals blocked instead of having them delivered; SFD_CLOEXEC
    // keeps the descriptor out of child processes.
    const int fdSignals = signalfd(-1, &set, SFD_CLOEXEC);
    bool bStopped = false;
    for (;;) {
        DWORD dwWait = WaitForEvents({&hThread->Ended()}, INFINITE, fdSignals, POLLIN);
        // WAIT_OBJECT_0 + 1 means the signal descriptor is readable; the job's Ended event is
        // index 0.
        if (dwWait != WAIT_OBJECT_0 + 1)
            break; // the job ended (or the wait failed: join below)
        signalfd_siginfo info;
        // Each signal that is read in full asks for a stop once more, so a second Ctrl-C repeats
        // the request instead of ending the process.
        if (read(fdSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            bStopped = true;
            requestStop();
        }
    }
    if (fdSignals >= 0)
        close(fdSignals);
    hThread->Join();
    return bStopped;
}
