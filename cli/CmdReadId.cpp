// quorvel-cli read-id: reads the user ID from the board's configuration word.
#include "cli/CmdJobOptions.h"
#include "cli/Command.h"
#include "document/QuorvelDoc.h"

namespace {

void SetupReadId(CLI::App& app, int& nExit) {
    auto pOptions = std::make_shared<CJobOptions>();
    CLI::App* pCmd = app.add_subcommand("read-id", "Read the board's user ID");
    pOptions->Add(*pCmd, false);
    pCmd->callback([pOptions, &nExit] {
        nExit = RunDocumentJob(*pOptions, nullptr, &CQuorvelDoc::OnReadUserId);
    });
}

} // namespace

QUORVEL_COMMAND(SetupReadId);
