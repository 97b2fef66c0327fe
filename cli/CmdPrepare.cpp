// quorvel-cli prepare FILE.hex -o OUT.hex: reads and prepares a HEX file as
// the desktop application does and writes the prepared image as Intel HEX.
// The document's log lines go to stdout, error texts to stderr.
#include "cli/CliLog.h"
#include "cli/CliReport.h"
#include "cli/CliSettings.h"
#include "cli/Command.h"
#include "document/QuorvelDoc.h"
#include "image/HexWriter.h"
#include "platform/LastError.h"
#include "ui/logchannel/Format.h"
#include "ui/logchannel/Utf8.h"

#include <iostream>
#include <memory>

namespace {

// The parser fills these through the option bindings before the callback runs.
struct _PREPAREARGS {
    std::string strInput;
    std::string strOutput;
    CSettingOverrides overrides;
};

int RunPrepare(const _PREPAREARGS& args) {
    std::error_code ec;
    // equivalent sets ec and returns false when the output does not exist yet, so a new output
    // file passes. Only an existing path naming the input file itself is refused, since writing
    // would overwrite the file being prepared.
    if (std::filesystem::equivalent(args.strInput, args.strOutput, ec)) {
        std::cerr << "quorvel-cli: prepare: the output file " << args.strOutput
                  << " is the input file\nTry 'quorvel-cli prepare --help'.\n";
        return EXIT_USAGE;
    }
    CCliReport report;
    CCliLog log;
    // Settings come from args.overrides, not from the document's own loading. Every LoadFile
    // failure is already shown through report and logged by the document, so this path prints
    // nothing more.
    CQuorvelDoc doc(args.overrides.Load(), &report);
    if (doc.LoadFile(args.strInput) != CQuorvelDoc::LOAD_OK)
        return EXIT_FAILED;
    const std::wstring strOutput = FromUtf8(args.strOutput);
    if (!WriteHexFile(doc.m_hexPrepared, args.strOutput)) {
        // Taken right after the failed write, before any other call can change the thread's last
        // error.
        const DWORD dwError = GetLastError();
        report.ErrorBox(L"Cannot write " + strOutput + L":\n" + ErrorMessage(dwError) + L"\n");
        return EXIT_FAILED;
    }
    OutPrintf(L"Prepared image written to %ls\n", strOutput.c_str());
    return EXIT_OK;
}

void SetupPrepare(CLI::App& app, int& nExit) {
    auto pArgs = std::make_shared<_PREPAREARGS>();
    CLI::App* pCmd = app.add_subcommand(
        "prepare", "Read and prepare a HEX file for the board's boot loader and write the "
                   "prepared image as Intel HEX");
    pCmd->add_option("FILE", pArgs->strInput, "Intel HEX file to prepare")->required();
    pCmd->add_option("-o,--output", pArgs->strOutput, "Where to write the prepared image")
        ->required();
    pArgs->overrides.AddPrepareOptions(*pCmd);
    // Copying the shared pointer into the lambda keeps the argument struct alive after
    // SetupPrepare returns. nExit is written only if parsing selects this subcommand.
    pCmd->callback([pArgs, &nExit] { nExit = RunPrepare(*pArgs); });
}

} // namespace

QUORVEL_COMMAND(SetupPrepare);
