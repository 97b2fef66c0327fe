// The document's update jobs as the desktop application uses them.
#pragma once

#include "platform/Types.h"

class CQuorvelDoc;
class CReport;

// Starts "Program", "Verify" or "Read User ID" (by command number); true
// when a job thread was started (it may have ended already).
bool StartDocJob(CQuorvelDoc& doc, UINT nId);
// True while a job thread runs.
bool IsDocJobRunning(const CQuorvelDoc& doc);
// Asks the running job to stop; it closes its port and ends soon after.
void StopDocJob(CQuorvelDoc& doc);
// The Update commands: an image is loaded and no job runs.
bool JobCommandEnabled(const CQuorvelDoc& doc);
// New, Open and the recent files: no job runs.
bool FileCommandEnabled(const CQuorvelDoc& doc);
