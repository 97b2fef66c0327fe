#include "ui/app/DocJobs.h"

#include "document/QuorvelDoc.h"
#include "ui/app/CommandIds.h"

// TODO(seam): the document's job side has not landed yet.
void StartDocJob(CQuorvelDoc&, UINT) {}
bool IsDocJobRunning(const CQuorvelDoc&) {
    return false;
}
void StopDocJob(CQuorvelDoc&) {}
bool JobCommandEnabled(const CQuorvelDoc& doc) {
    return !doc.m_hexLoaded.m_blocks.empty();
}
bool FileCommandEnabled(const CQuorvelDoc&) {
    return true;
}
