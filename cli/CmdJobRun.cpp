/*
 * Orders the job pieces. Report and log come first so the document can use them, and signals are
 * blocked before the command starts its thread. WaitForJob then joins that thread before succeeded
 * is read.
 */
#include "cli/CliLog.h"
#include "cli/CliReport.h"
#include "cli/CmdJobOptions.h"
#include "cli/Command.h"
#include "document/QuorvelDoc.h"

int RunDocumentJob(const CJobOptions& options, const std::string* pFile,
                   bool (CQuorvelDoc::*pfnCommand)()) {
    CCliReport report;
    CCliLog log;
    CQuorvelDoc doc(options.Load(), &report);
    if (pFile != nullptr && doc.LoadFile(*pFile) != CQuorvelDoc::LOAD_OK)
        return EXIT_FAILED;
    CJobSignals signals;
    if (!(doc.*pfnCommand)())
        return EXIT_FAILED;
    WaitForJob(doc.m_hThread, [&doc] { doc.RequestStopJob(); });
    return doc.m_job.succeeded ? EXIT_OK : EXIT_FAILED;
}
