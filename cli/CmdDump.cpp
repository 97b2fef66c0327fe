// quorvel-cli dump --from ADDR --to ADDR -o OUT.hex: reads the board's flash
// back with read frames, in whole 512-byte rows, and writes it as Intel HEX.
#include "bootloader/FlashDump.h"
#include "cli/CliLog.h"
#include "cli/CliReport.h"
#include "cli/CmdJobOptions.h"
#include "cli/Command.h"
#include "image/HexWriter.h"
#include "platform/LastError.h"
#include "ui/logchannel/Utf8.h"

#include <algorithm>
#include <iostream>

namespace {

// Option texts of one dump run. They are held by a shared pointer so the subcommand callback can
// read them after parsing.
struct _DUMPARGS {
    std::string strFrom;
    std::string strTo;
    std::string strOutput;
    CJobOptions options;
};

const CLI::Validator kHexAddress(
    [](std::string& strText) -> std::string {
        return HexDigits(strText).empty() ? "'" + strText + "' is not a hexadecimal address"
                                          : std::string();
    },
    "HEX");

// Only texts that passed kHexAddress reach this, so HexDigits yields 1 to 8 digits and the value
// fits a DWORD. For example, "0x1D010000" gives 0x1D010000.
DWORD ParseAddress(const std::string& strText) {
    return static_cast<DWORD>(std::stoul(HexDigits(strText), nullptr, 16));
}

int RunDump(const _DUMPARGS& args) {
    const DWORD dwFrom = ParseAddress(args.strFrom);
    const DWORD dwTo = ParseAddress(args.strTo);
    // An empty or reversed range is a usage error. It is caught before any report, log or job is
    // set up.
    if (dwTo <= dwFrom) {
        std::cerr << "quorvel-cli: dump: --to must lie above --from\n"
                     "Try 'quorvel-cli dump --help'.\n";
        return EXIT_USAGE;
    }
    CCliReport report;
    CCliLog log;
    const _SETTINGS settings = args.options.Load();

    // The job lives on the heap. It outlives the thread because WaitForJob joins the thread before
    // pDump goes out of scope.
    auto pDump = std::make_unique<_DUMPJOB>();
    _UPDATEJOB& job = pDump->job;
    job.port = settings.m_Port;
    // Trailing colons are dropped from the port text, so "COM3::" becomes "COM3".
    while (!job.port.empty() && job.port.back() == L':')
        job.port.pop_back();
    job.postReset = settings.m_PostReset;
    job.proxy = settings.m_Proxy;
    job.access.strUser = settings.m_BoardUser;
    job.access.strPassword = settings.m_BoardPassword;
    // Negative stored waits are clamped to 0 first; converting them straight to DWORD would give
    // huge pauses.
    job.access.dwResetWait = static_cast<DWORD>(std::max(settings.m_ResetWait, 0));
    job.access.dwHttpResetWait = static_cast<DWORD>(std::max(settings.m_HttpResetWait, 0));
    job.access.dwBootServerWait = static_cast<DWORD>(std::max(settings.m_BootServerWait, 0));
    job.access.pStop = &job.stop;
    job.pReport = &report;
    pDump->dwFrom = dwFrom;
    pDump->dwTo = dwTo;

    // Created before the thread starts, so the thread inherits the blocked SIGINT and SIGTERM and
    // only WaitForJob sees them.
    CJobSignals signals;
    HTHREAD hThread = CThread::Start(DumpThread, pDump.get());
    if (!hThread) {
        report.ErrorBox(L"Cannot start the job:\n" + ErrorMessage(GetLastError()) + L"\n");
        return EXIT_FAILED;
    }
    // A signal only requests a stop; the job itself reports its outcome in succeeded.
    WaitForJob(hThread, [&job] { job.stop.Request(); });
    if (!job.succeeded)
        return EXIT_FAILED;
    // Converted once for the messages, while the file itself is written under the UTF-8 name.
    const std::wstring strOutput = FromUtf8(args.strOutput);
    if (!WriteHexFile(pDump->image, args.strOutput)) {
        report.ErrorBox(L"Cannot write " + strOutput + L":\n" + ErrorMessage(GetLastError()) +
                        L"\n");
        return EXIT_FAILED;
    }
    OutPrintf(L"Flash written to %ls\n", strOutput.c_str());
    return EXIT_OK;
}

void SetupDump(CLI::App& app, int& nExit) {
    auto pArgs = std::make_shared<_DUMPARGS>();
    CLI::App* pCmd = app.add_subcommand(
        "dump", "Read the board's flash back (whole 512-byte rows) into an Intel HEX file");
    pCmd->add_option("--from", pArgs->strFrom, "First address, e.g. 1D010000")
        ->required()
        ->check(kHexAddress);
    pCmd->add_option("--to", pArgs->strTo, "End address (exclusive), e.g. 1D020000")
        ->required()
        ->check(kHexAddress);
    pCmd->add_option("-o,--output", pArgs->strOutput, "Where to write the HEX file")->required();
    pArgs->options.Add(*pCmd, false);
    pCmd->callback([pArgs, &nExit] { nExit = RunDump(*pArgs); });
}

} // namespace

QUORVEL_COMMAND(SetupDump);
