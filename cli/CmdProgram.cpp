// quorvel-cli program FILE.hex: reads and prepares the file as the desktop
// application does, then erases, writes and verifies it in the board and
// starts the application.
#include "cli/CmdJobOptions.h"
#include "cli/Command.h"
#include "document/QuorvelDoc.h"

namespace {

struct _PROGRAMARGS {
    std::string strFile;
    CJobOptions options;
};

void SetupProgram(CLI::App& app, int& nExit) {
    auto pArgs = std::make_shared<_PROGRAMARGS>();
    CLI::App* pCmd = app.add_subcommand(
        "program", "Program a HEX file into the board: erase, write, verify, start");
    pCmd->add_option("FILE", pArgs->strFile, "Intel HEX file to program")->required();
    pArgs->options.Add(*pCmd, true);
    pCmd->callback([pArgs, &nExit] {
        nExit = RunDocumentJob(pArgs->options, &pArgs->strFile, &CQuorvelDoc::OnProgram);
    });
}

} // namespace

QUORVEL_COMMAND(SetupProgram);
