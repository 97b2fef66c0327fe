// quorvel-cli verify FILE.hex: reads and prepares the file as the desktop
// application does, compares the board's flash with it and, when they are
// equal, starts the application.
#include "cli/CmdJobOptions.h"
#include "cli/Command.h"
#include "document/QuorvelDoc.h"

namespace {

struct _VERIFYARGS {
    std::string strFile;
    CJobOptions options;
};

void SetupVerify(CLI::App& app, int& nExit) {
    auto pArgs = std::make_shared<_VERIFYARGS>();
    CLI::App* pCmd = app.add_subcommand(
        "verify", "Compare the board's flash with a HEX file, then start the application");
    pCmd->add_option("FILE", pArgs->strFile, "Intel HEX file to compare with")->required();
    pArgs->options.Add(*pCmd, true);
    pCmd->callback([pArgs, &nExit] {
        nExit = RunDocumentJob(pArgs->options, &pArgs->strFile, &CQuorvelDoc::OnVerify);
    });
}

} // namespace

QUORVEL_COMMAND(SetupVerify);
