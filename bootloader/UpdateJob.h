// The update jobs: Program, Verify and Read User ID, each on a worker thread
// that owns its port for the whole job.
//
// A job optionally brings the board into its boot loader (reset, or boot
// server on for a boot-loader update), opens the port the port text names
// (serial "COMn" or "/dev/..." with optional line settings, or TCP
// "host:port", optionally through a SOCKS5 proxy), runs its passes over the
// prepared image with the frames of BootFrames.h and logs every step through
// OutPrintf. Hard errors go to the job's CReport as error boxes (the job
// waits until the box is dismissed); progress goes there too.
//
// Stopping is cooperative: CStopSignal::Request() is honoured between frames
// and ends the pauses after a reset early; the job then closes its port, logs
// "End" and, in boot-update mode, still switches the boot server off.
#pragma once

#include "bootloader/BoardControl.h"
#include "bootloader/BootFrames.h"
#include "bootloader/StopSignal.h"
#include "platform/Types.h"

#include <atomic>
#include <string>
#include <vector>

class CHexFile;
class CPortIO_All;
class CReport;

// The job record: filled by the document before the thread starts, then
// only read by the job thread (apart from the stop signal and the result).
struct _UPDATEJOB {
    const CHexFile* image = nullptr; // the prepared image; unchanged while the job runs
    std::wstring port;               // port text, trailing ':' removed
    int postReset = 0;               // reset the board before the job
    std::wstring proxy;              // "host:port" or empty
    _BOARDACCESS access;             // web-interface login and pauses; access.pStop = &stop
    CReport* pReport = nullptr;      // error boxes and progress; not owned, may be null

    CStopSignal stop;                   // asks the running job to stop
    std::atomic<bool> succeeded{false}; // set by the job thread before it ends
};

// Flash geometry and address windows of the passes. A 4096-byte chunk of the
// image takes part when its start address lies in one of the windows.
struct _FLASHWINDOW {
    DWORD dwLow;  // first address
    DWORD dwHigh; // exclusive end
};
constexpr DWORD FLASH_PROGRAM_END = 0x1D080000;
constexpr DWORD FLASH_BOOT_LOW = 0x1FC00000;
constexpr DWORD FLASH_BOOT_HIGH = 0x1FC02000;
constexpr DWORD FLASH_BOOTUPDATE_PROGRAM_LOW = 0x1D000000;
constexpr DWORD FLASH_BOOTUPDATE_PROGRAM_HIGH = 0x1D014000;

// [g_dwStartFlash, 0x1D080000): versions 0 to 2 (g_dwStartFlash read now).
std::vector<_FLASHWINDOW> StandardWindows();
// [0x1FC00000, 0x1FC02000) and [0x1D000000, 0x1D014000): "Update Boot Mode".
std::vector<_FLASHWINDOW> BootUpdateWindows();

// Thread routines; pParam is the document's _UPDATEJOB. Each returns 0 and
// leaves job.succeeded true only when the job fully succeeded (Program and
// Verify: the verify pass passed and the run frame went out; Read User ID:
// the ID was read), never when it was stopped.
DWORD ProgramThread(void* pParam);     // versions 0-2: reset, write, verify, run
DWORD ProgramBootThread(void* pParam); // version 3: boot server on, write, verify, run, off
DWORD VerifyThread(void* pParam);      // versions 0-2: reset, verify, run
DWORD VerifyBootThread(void* pParam);  // version 3: boot server on, verify, run, off
DWORD ReadUserIdThread(void* pParam);  // any version: reset, read the user ID

// The write pass: erases every page in the windows and writes its rows that
// are not all 0xFF. A page the image holds only in part is completed with
// 0xFF. False after the first failure, which the user has been shown in an
// error box ("Erase Error:", "Write Error:"), or after a stop request.
bool WritePass(const CHexFile& image, _BOOTLINK& link, const std::vector<_FLASHWINDOW>& windows,
               _UPDATEJOB& job);
// The verify pass: reads every row of every page in the windows back and
// compares it. False after the first failure ("Read Error:" or
// "Compare Error" box) or a stop request.
bool VerifyPass(const CHexFile& image, _BOOTLINK& link, const std::vector<_FLASHWINDOW>& windows,
                _UPDATEJOB& job);

// Sets the port's type and address from job.port and job.proxy. False, with
// "Invalid host name: ..." or "Invalid proxy name: ..." logged, when a
// network address is not host:port.
bool ConfigurePort(CPortIO_All& port, const _UPDATEJOB& job);
