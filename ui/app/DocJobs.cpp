#include "ui/app/DocJobs.h"

#include "document/QuorvelDoc.h"
#include "ui/app/CommandIds.h"

void StartDocJob(CQuorvelDoc& doc, UINT nId) {
    switch (nId) {
    case ID_PROGRAM:
        doc.OnProgram();
        break;
    case ID_VERIFY:
        doc.OnVerify();
        break;
    case ID_READ_USERID:
        doc.OnReadUserId();
        break;
    default:
        break;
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
