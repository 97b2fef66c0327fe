/*
 * Runs the update jobs. Each thread routine calls RunJob with its work and mode. RunJob picks the
 * address windows and brings the board into its boot loader by reset or boot server. It then
 * configures and opens the port and lets DoWork run write, verify and run, or the user-ID read.
 * Afterwards it closes the port, logs "End" and in boot-update mode switches the boot server off.
 * WritePass and VerifyPass each rebuild the same page list with CollectPages, so they send and
 * compare identical 0xFF-padded pages.
 */
#include "bootloader/UpdateJob.h"

#include "bootloader/ErrorText.h"
#include "bootloader/SerialSetup.h"
#include "bootloader/SplitAddress.h"
#include "image/HexFileRead.h"
#include "platform/LastError.h"
#include "platform/Report.h"
#include "portio/PortIO_All.h"
#include "ui/logchannel/StdOut.h"

#include <array>
#include <cstring>
#include <cwchar>

namespace {

// 4096 / 512 = 8 rows per erase page.
constexpr DWORD ROWS_PER_PAGE = BL_PAGE_SIZE / BL_ROW_SIZE;

// One flash page as the passes send it: 0xFF where the image holds nothing.
struct _FLASHPAGE {
    DWORD dwAddress;
    std::array<BYTE, BL_PAGE_SIZE> data;
};

// Windows are half-open: dwHigh itself lies outside.
bool InWindows(DWORD dwAddress, const std::vector<_FLASHWINDOW>& windows) {
    for (const auto& window : windows)
        if (dwAddress >= window.dwLow && dwAddress < window.dwHigh)
            return true;
    return false;
}

// The pages of the image whose 4096-byte chunks start in the windows, in
// walk order. Chunks of one page (an image not widened to whole pages) are
// gathered into that page, so erasing it never loses bytes of another chunk.
std::vector<_FLASHPAGE> CollectPages(const CHexFile& image,
                                     const std::vector<_FLASHWINDOW>& windows) {
    std::vector<_FLASHPAGE> pages;
    CHexFileRead walker(&image);
    std::array<BYTE, BL_PAGE_SIZE> chunk;
    DWORD dwAddress = 0;
    DWORD nLength = 0;
    // ReadBlock fills chunk and sets its start address and length; only the start address is
    // tested against the windows.
    while (walker.ReadBlock(chunk.data(), BL_PAGE_SIZE, dwAddress, nLength)) {
        if (nLength == 0 || !InWindows(dwAddress, windows))
            continue;
        // A chunk joins the last page pushed when it shares its page, e.g. chunks at 0x1D000100
        // and 0x1D000800 both land in page 0x1D000000 at offsets 0x100 and 0x800.
        DWORD dwPage = dwAddress & ~(BL_PAGE_SIZE - 1);
        if (pages.empty() || pages.back().dwAddress != dwPage) {
            pages.push_back({dwPage, {}});
            // A new page starts as all 0xFF, so rows the image does not cover are blank and the
            // write pass skips them.
            pages.back().data.fill(0xFF);
        }
        std::memcpy(pages.back().data.data() + (dwAddress - dwPage), chunk.data(), nLength);
    }
    return pages;
}

// Shows an error box when a report exists, otherwise logs the same text.
void ShowError(_UPDATEJOB& job, const std::wstring& strText) {
    if (job.pReport != nullptr)
        job.pReport->ErrorBox(strText);
    else
        OutPrintf(L"%ls", strText.c_str());
}

void ShowProgress(_UPDATEJOB& job, const wchar_t* pszPass, unsigned nDone, unsigned nTotal) {
    if (job.pReport != nullptr)
        job.pReport->Progress(pszPass, nDone, nTotal);
}

bool IsBlank(const BYTE* pRow) {
    for (DWORD i = 0; i < BL_ROW_SIZE; ++i)
        if (pRow[i] != 0xFF)
            return false;
    return true;
}

// Leading decimal digits after optional blanks and sign, cut to 16 bits.
WORD PortNumber(const std::wstring& strText) {
    // Text without leading digits gives 0, and "80abc" gives 80.
    return static_cast<WORD>(std::wcstoll(strText.c_str(), nullptr, 10));
}

enum class EWork { Program, Verify, ReadUserId };

// Only the first two of up to four bytes form the ID, low byte first, e.g. bytes 0x05 0x02 give
// 0x205, printed with the parts "02-05".
bool ReadUserId(_BOOTLINK& link) {
    BYTE id[4] = {};
    WORD wLength = sizeof id;
    if (!BootGetUserId(link, id, wLength)) {
        OutPrintf(L"%ls", ErrorText(GetLastError(), L"Get Error").c_str());
        return false;
    }
    unsigned nId = static_cast<unsigned>(id[0] | id[1] << 8);
    OutPrintf(L"USERID= 0x%X QDM %02d-%02d\r\n", nId, static_cast<int>(nId >> 8),
              static_cast<int>(nId & 0xFF));
    return true;
}

bool DoWork(_UPDATEJOB& job, _BOOTLINK& link, EWork work,
            const std::vector<_FLASHWINDOW>& windows) {
    if (work == EWork::ReadUserId)
        return ReadUserId(link);
    if (work == EWork::Program) {
        OutPrintf(L"Writing\r\n");
        WritePass(*job.image, link, windows, job); // a failure still leaves the verify to tell
        // A stop during the write skips the verify; otherwise even a failed write goes on to the
        // verify, whose result decides.
        if (job.stop.IsRequested())
            return false;
    }
    OutPrintf(L"Verifing\r\n");
    if (!VerifyPass(*job.image, link, windows, job))
        return false;
    // Run is sent only after a passed verify, and the run frame's result becomes the job's.
    return BootRun(link);
}

// The one body of every job thread; the family differs by work and mode.
DWORD RunJob(_UPDATEJOB& job, EWork work, bool bBootUpdate) {
    job.succeeded = false;
    CPortIO_All port;
    _BOOTLINK link{&port, 0};
    // Windows are chosen once per job, so StandardWindows reads g_dwStartFlash at job start.
    const std::vector<_FLASHWINDOW> windows = bBootUpdate ? BootUpdateWindows() : StandardWindows();

    // Switching off ends every boot-update job that switched on; it runs to
    // completion even when the job was asked to stop.
    auto bootServerOff = [&job] {
        // Works on a copy: the switch-off gets no stop signal, and after a stop its boot-server
        // wait is 0; job.access itself is unchanged.
        _BOARDACCESS access = job.access;
        access.pStop = nullptr;
        if (job.stop.IsRequested())
            access.dwBootServerWait = 0;
        SetBootServer(job.port, 0, job.proxy, access);
    };

    // Boot-update mode switches the boot server on and never resets; a failed switch-on ends the
    // job with no switch-off.
    if (bBootUpdate) {
        if (!SetBootServer(job.port, 1, job.proxy, job.access))
            return 0;
    } else if (job.postReset != 0 && !ResetBoard(job.port, job.proxy, job.access)) {
        return 0;
    }

    // A bad port text still switches the boot server off when it was switched on.
    if (!ConfigurePort(port, job)) {
        if (bBootUpdate)
            bootServerOff();
        return 0;
    }

    bool bOk = false;
    // A stop requested during the reset or switch-on skips the connection, yet the port is still
    // closed and "End" logged.
    if (!job.stop.IsRequested()) {
        OutPrintf(L"Connecting to %ls\r\n", job.port.c_str());
        if (!port.Open())
            OutPrintf(L"%ls", ErrorText(GetLastError(), L"Error Open Connection").c_str());
        else
            bOk = DoWork(job, link, work, windows);
    }
    port.Close();
    OutPrintf(L"End\r\n");

    if (bBootUpdate)
        bootServerOff();
    // A stop request makes the job fail even when the work finished.
    job.succeeded = bOk && !job.stop.IsRequested();
    return 0;
}

_UPDATEJOB& JobOf(void* pParam) {
    return *static_cast<_UPDATEJOB*>(pParam);
}

} // namespace

std::vector<_FLASHWINDOW> StandardWindows() {
    return {{g_dwStartFlash, FLASH_PROGRAM_END}};
}

std::vector<_FLASHWINDOW> BootUpdateWindows() {
    return {{FLASH_BOOT_LOW, FLASH_BOOT_HIGH},
            {FLASH_BOOTUPDATE_PROGRAM_LOW, FLASH_BOOTUPDATE_PROGRAM_HIGH}};
}

bool WritePass(const CHexFile& image, _BOOTLINK& link, const std::vector<_FLASHWINDOW>& windows,
               _UPDATEJOB& job) {
    // nTotal counts every row of every page, blank rows included, since blank rows advance the
    // progress too.
    const std::vector<_FLASHPAGE> pages = CollectPages(image, windows);
    const unsigned nTotal = static_cast<unsigned>(pages.size() * ROWS_PER_PAGE);
    unsigned nDone = 0;
    bool bOk = true;
    for (const auto& page : pages) {
        // Stop is checked before each page's erase and again before each non-blank row.
        if (job.stop.IsRequested()) {
            bOk = false;
            break;
        }
        OutPrintf(L"Erase addr=%08X\n", page.dwAddress);
        // The whole page is erased before any of its rows is written; a failed erase ends the
        // pass.
        if (!BootErase(link, page.dwAddress)) {
            ShowError(job, ErrorText(GetLastError(), L"Erase Error:"));
            bOk = false;
            break;
        }
        for (DWORD i = 0; i < ROWS_PER_PAGE && bOk; ++i) {
            const DWORD dwRow = page.dwAddress + i * BL_ROW_SIZE;
            const BYTE* pRow = page.data.data() + i * BL_ROW_SIZE;
            if (IsBlank(pRow)) {
                OutPrintf(L"Blank addr=%08X\n", dwRow);
            } else if (job.stop.IsRequested()) {
                bOk = false;
            } else {
                OutPrintf(L"Write addr=%08X\n", dwRow);
                if (!BootWrite(link, dwRow, pRow)) {
                    ShowError(job, ErrorText(GetLastError(), L"Write Error:"));
                    bOk = false;
                }
            }
            // Counted after every row, the failed one included.
            ShowProgress(job, L"Writing", ++nDone, nTotal);
        }
        if (!bOk)
            break;
    }
    // Reports the count reached with a total of 0 on every exit from the loop.
    ShowProgress(job, L"Writing", nDone, 0);
    return bOk;
}

bool VerifyPass(const CHexFile& image, _BOOTLINK& link, const std::vector<_FLASHWINDOW>& windows,
                _UPDATEJOB& job) {
    // Built exactly as in WritePass, so the compared bytes are those written, padding included.
    const std::vector<_FLASHPAGE> pages = CollectPages(image, windows);
    const unsigned nTotal = static_cast<unsigned>(pages.size() * ROWS_PER_PAGE);
    unsigned nDone = 0;
    BYTE row[BL_ROW_SIZE];
    bool bOk = true;
    // Every row is read back, blank ones too, so rows the write pass skipped must read as all
    // 0xFF.
    for (size_t p = 0; p < pages.size() && bOk; ++p) {
        for (DWORD i = 0; i < ROWS_PER_PAGE; ++i) {
            if (job.stop.IsRequested()) {
                bOk = false;
                break;
            }
            const DWORD dwRow = pages[p].dwAddress + i * BL_ROW_SIZE;
            OutPrintf(L"Read addr=%08X\n", dwRow);
            if (!BootRead(link, dwRow, row)) {
                ShowError(job, ErrorText(GetLastError(), L"Read Error:"));
                bOk = false;
                break;
            }
            if (std::memcmp(row, pages[p].data.data() + i * BL_ROW_SIZE, BL_ROW_SIZE) != 0) {
                ShowError(job, L"Compare Error");
                bOk = false;
                break;
            }
            ShowProgress(job, L"Verifing", ++nDone, nTotal);
        }
    }
    ShowProgress(job, L"Verifing", nDone, 0);
    return bOk;
}

bool ConfigurePort(CPortIO_All& port, const _UPDATEJOB& job) {
    // Text that IsSerialPortText accepts always succeeds; anything else is treated as a TCP
    // host:port.
    if (IsSerialPortText(job.port)) {
        ConfigureSerialPort(port, job.port);
        return true;
    }
    port.SetProperty(PROP_IOTYPE, VariantFromInt(IOTYPE_SOCKET));
    std::vector<std::wstring> parts;
    // Exactly two non-empty parts are needed: "host" and "host:80:x" are both rejected.
    if (SplitAddress(job.port, parts) != 2) {
        OutPrintf(L"Invalid host name: %ls\r\nUse host:port\r\n", job.port.c_str());
        return false;
    }
    port.SetProperty(PROP_HOST, VariantFromText(parts[0]));
    port.SetProperty(PROP_PORT, VariantFromUI2(PortNumber(parts[1])));

    if (!job.proxy.empty()) {
        // SplitAddress empties parts first, so reusing the vector is fine.
        if (SplitAddress(job.proxy, parts) != 2) {
            OutPrintf(L"Invalid proxy name: %ls\r\nUse host:port\r\n", job.proxy.c_str());
            return false;
        }
        port.SetProperty(PROP_PROXY, VariantFromText(parts[0]));
        port.SetProperty(PROP_PROXYPORT, VariantFromUI2(PortNumber(parts[1])));
        port.SetProperty(PROP_ENPROXY, VariantFromBool(true));
    }
    return true;
}

// The five routines differ only in the work and whether boot-update mode is used.
DWORD ProgramThread(void* pParam) {
    return RunJob(JobOf(pParam), EWork::Program, false);
}
DWORD ProgramBootThread(void* pParam) {
    return RunJob(JobOf(pParam), EWork::Program, true);
}
DWORD VerifyThread(void* pParam) {
    return RunJob(JobOf(pParam), EWork::Verify, false);
}
DWORD VerifyBootThread(void* pParam) {
    return RunJob(JobOf(pParam), EWork::Verify, true);
}
DWORD ReadUserIdThread(void* pParam) {
    return RunJob(JobOf(pParam), EWork::ReadUserId, false);
}
