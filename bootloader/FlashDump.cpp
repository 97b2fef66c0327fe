/*
 * Reads a range of the board's flash back into an image. DumpThread optionally resets the board,
 * then configures and opens the port as the update jobs do. It hands over to ReadRows, which sends
 * one read frame per 512-byte row and reports progress. Only when every row arrived does ReadRows
 * replace the image with one block. Once configuration passed, the port is closed and "End" logged
 * on every path.
 */
#include "bootloader/FlashDump.h"

#include "bootloader/ErrorText.h"
#include "platform/LastError.h"
#include "platform/Report.h"
#include "portio/PortIO_All.h"
#include "ui/logchannel/StdOut.h"

#include <vector>

namespace {

bool ReadRows(_DUMPJOB& dump, _BOOTLINK& link) {
    _UPDATEJOB& job = dump.job;
    // Rounds the start down to a row, e.g. dwFrom 0x1D000234 gives 0x1D000200.
    const DWORD dwFirst = dump.dwFrom & ~(BL_ROW_SIZE - 1);
    // The end is rounded up in 64 bits so a dwTo near 0xFFFFFFFF cannot wrap to zero; dwTo
    // 0x1D000201 gives 0x1D000400.
    const unsigned long long nEnd =
        (static_cast<unsigned long long>(dump.dwTo) + BL_ROW_SIZE - 1) & ~0x1FFull;
    // An empty or inverted range reads nothing and succeeds, leaving the image untouched.
    if (nEnd <= dwFirst)
        return true;
    const unsigned nRows = static_cast<unsigned>((nEnd - dwFirst) / BL_ROW_SIZE);
    std::vector<BYTE> bytes(static_cast<size_t>(nRows) * BL_ROW_SIZE);
    for (unsigned i = 0; i < nRows; ++i) {
        if (job.stop.IsRequested())
            return false;
        const DWORD dwRow = dwFirst + i * BL_ROW_SIZE;
        OutPrintf(L"Read addr=%08X\n", dwRow);
        if (!BootRead(link, dwRow, bytes.data() + static_cast<size_t>(i) * BL_ROW_SIZE)) {
            const std::wstring strText = ErrorText(GetLastError(), L"Read Error:");
            if (job.pReport != nullptr)
                job.pReport->ErrorBox(strText);
            else
                OutPrintf(L"%ls", strText.c_str());
            return false;
        }
        if (job.pReport != nullptr)
            job.pReport->Progress(L"Reading", i + 1, nRows);
    }
    if (job.pReport != nullptr)
        job.pReport->Progress(L"Reading", nRows, 0);
    // The old image is dropped only after every row was read, so a failed or stopped dump keeps
    // it.
    dump.image.RemoveAll();
    return dump.image.AddBlock(dwFirst, bytes.data(), static_cast<DWORD>(bytes.size()), true);
}

} // namespace

DWORD DumpThread(void* pParam) {
    _DUMPJOB& dump = *static_cast<_DUMPJOB*>(pParam);
    _UPDATEJOB& job = dump.job;
    job.succeeded = false;
    if (job.postReset != 0 && !ResetBoard(job.port, job.proxy, job.access))
        return 0;
    CPortIO_All port;
    _BOOTLINK link{&port, 0};
    if (!ConfigurePort(port, job))
        return 0;
    bool bOk = false;
    if (!job.stop.IsRequested()) {
        OutPrintf(L"Connecting to %ls\r\n", job.port.c_str());
        if (!port.Open())
            OutPrintf(L"%ls", ErrorText(GetLastError(), L"Error Open Connection").c_str());
        else
            bOk = ReadRows(dump, link);
    }
    port.Close();
    OutPrintf(L"End\r\n");
    job.succeeded = bOk && !job.stop.IsRequested();
    return 0;
}
