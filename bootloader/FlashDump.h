// Reading the board's flash back into an image, row by row with read frames.
#pragma once

#include "bootloader/UpdateJob.h"
#include "image/HexFile.h"

// A dump job: the connection part of an update job plus the address range.
struct _DUMPJOB {
    _UPDATEJOB job;   // port, proxy, post-reset, access, report, stop, result
    DWORD dwFrom = 0; // first address; rounded down to a whole row
    DWORD dwTo = 0;   // exclusive end; rounded up to a whole row
    CHexFile image;   // receives one block of the rows read (on success)
};

// Thread routine; pParam is a _DUMPJOB. Resets the board when post-reset is
// set, connects as the update jobs do, logs "Read addr=%08X" per row, shows
// a failed read as a "Read Error:" box, logs "End". job.succeeded is true
// when every row was read. Returns 0.
DWORD DumpThread(void* pParam);
