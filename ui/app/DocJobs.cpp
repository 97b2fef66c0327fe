/*
 * Maps command numbers and enable queries onto the document's own methods, so callers need only
 * command ids. Only ID_PROGRAM, ID_VERIFY and ID_READ_USERID start a job; any other number returns
 * false without calling the document.
 */
#include "ui/app/DocJobs.h"

#include "document/QuorvelDoc.h"
#include "ui/app/CommandIds.h"

bool StartDocJob(CQuorvelDoc& doc, UINT nId) {
    switch (nId) {
    case ID_PROGRAM:
        return doc.OnProgram();
    case ID_VERIFY:
        return doc.OnVerify();
    case ID_READ_USERID:
        return doc.OnReadUserId();
    default:
        return false;
    }
}

bool IsDocJobRunning(const CQuorvelDoc& doc) {
    return doc.IsJobRunning();
}

void StopDocJob(CQuorvelDoc& doc) {
    doc.RequestStopJob();
}

bool JobCommandEnabled(const CQuorvelDoc& doc) {
    return doc.OnUpdateJobCommand();
}

bool FileCommandEnabled(const CQuorvelDoc& doc) {
    return doc.OnUpdateFileCommand();
}
