// What program, verify, read-id and dump share: the connection options that
// override the stored settings for one run, and running a job thread to its
// end with Ctrl-C (SIGINT) and SIGTERM asking it to stop cleanly.
#pragma once

#include "cli/CliSettings.h"
#include "document/Settings.h"
#include "platform/Thread.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Texts and values of the connection options given (unset: not given).
struct _JOBOPTIONVALUES {
    std::optional<std::string> strPort;
    std::optional<std::string> strProxy;
    std::optional<bool> bPostReset;
    std::optional<int> nResetWait;
    std::optional<int> nHttpResetWait;
    std::optional<int> nBootServerWait;
};

class CQuorvelDoc;

class CJobOptions {
public:
    // --port, --post-reset/--no-post-reset, --proxy and the three waits; with
    // bPrepare also --version, --start-flash and --reset-addr.
    void Add(CLI::App& cmd, bool bPrepare);

    // The stored settings with the options on top. The board password comes
    // from QUORVEL_BOARD_PASSWORD when that is set, else from the settings;
    // there is deliberately no option for it (argument lists are public).
    _SETTINGS Load() const;

private:
    CSettingOverrides m_prepare;
    std::shared_ptr<_JOBOPTIONVALUES> m_pValues = std::make_shared<_JOBOPTIONVALUES>();
};

// Runs until the job thread hThread has ended. While it runs, SIGINT and
// SIGTERM call requestStop (once per signal) instead of ending the process.
// Returns true when a stop was requested that way.
bool WaitForJob(const HTHREAD& hThread, const std::function<void()>& requestStop);

// Blocks SIGINT and SIGTERM for the calling thread and every thread it starts
// afterwards, so that WaitForJob receives them; restores the mask on
// destruction. Create it before the job thread starts.
class CJobSignals {
public:
    CJobSignals();
    ~CJobSignals();
    CJobSignals(const CJobSignals&) = delete;
    CJobSignals& operator=(const CJobSignals&) = delete;

private:
    sigset_t m_old;
};

// The whole of program, verify and read-id: loads the settings with the
// options, reads and prepares pszFile (when given) as the document does,
// runs the document's command and waits for its job. Log lines go to stdout,
// error boxes to stderr. EXIT_OK only when the job fully succeeded.
int RunDocumentJob(const CJobOptions& options, const std::string* pFile,
                   bool (CQuorvelDoc::*pfnCommand)());
