// The firmware document: the image read from an Intel HEX file, prepared for
// the boot-loader generation the settings name, and the settings in force.
// Toolkit-free; the desktop application and the command line wrap it. One
// thread (the user-interface thread) uses it.
#pragma once

#include "bootloader/UpdateJob.h"
#include "document/Settings.h"
#include "image/HexFile.h"
#include "platform/Thread.h"
#include "platform/Types.h"

#include <filesystem>

class CReport;

// End of program flash: the prepared window of versions 0 to 2 is
// [g_dwStartFlash, PREPARE_PROGRAM_END).
constexpr DWORD PREPARE_PROGRAM_END = 0x1D080000;
// Windows of "Update Boot Mode" (version 3).
constexpr DWORD PREPARE_BOOT_PROGRAM_LOW = 0x1D000000;
constexpr DWORD PREPARE_BOOT_PROGRAM_HIGH = 0x1D014000;
constexpr DWORD PREPARE_BOOT_FLASH_LOW = 0x1FC00000;
constexpr DWORD PREPARE_BOOT_FLASH_HIGH = 0x1FC02000;
// Where versions 1 and 2 put the program size (and version 2 the reset
// address), as offsets from g_dwStartFlash.
constexpr DWORD PREPARE_V1_SIZE_OFFSET = 0x17F0;
constexpr DWORD PREPARE_V2_SIZE_OFFSET = 0xE00;
constexpr DWORD PREPARE_V2_RESET_OFFSET = 0xE04;

// What the last preparation found and inserted into m_hexLoaded. A word is
// "placed" when its insertion succeeded.
struct _PREPARATION {
    int nVersion = 0;
    DWORD dwStartFlash = 0;
    bool bUpperFound = false;
    DWORD dwUpper = 0;
    bool bSizePlaced = false;
    DWORD dwSizeAddr = 0, dwSize = 0;
    bool bResetPlaced = false;
    DWORD dwResetAddr = 0, dwReset = 0;
    bool bCrcPlaced = false;
    DWORD dwCrcAddr = 0;
    WORD wCrc = 0;
    bool bSucceeded = false;
};

class CQuorvelDoc {
public:
    // Loads the settings from the settings file into m_dlgPref. pReport
    // (not owned, may be null) receives the error boxes.
    explicit CQuorvelDoc(CReport* pReport = nullptr);
    // Takes the given settings; the settings file is not read.
    CQuorvelDoc(const _SETTINGS& settings, CReport* pReport);
    virtual ~CQuorvelDoc();
    CQuorvelDoc(const CQuorvelDoc&) = delete;
    CQuorvelDoc& operator=(const CQuorvelDoc&) = delete;

    // Opens a HEX file: sets g_dwStartFlash from m_StartFlash, reads the file
    // into m_hexLoaded and prepares it; m_nPreparedVersion becomes m_Version
    // once the file was read, whether or not the preparation succeeded. The
    // file is only read, never written. True when reading and preparation
    // succeeded. Each failure is shown as an error box and logged with the
    // same text: a file that cannot be opened (nothing changes then), a read
    // error ("Read Hex Error:"; m_hexLoaded keeps the partial blocks) or a
    // preparation error (see PrepareImage). After a failure m_hexPrepared is
    // empty, so no update job can send an image of an earlier file.
    bool Load(const std::filesystem::path& strPath) { return LoadFile(strPath) == LOAD_OK; }

    // Load, telling how far it got.
    enum ELoad { LOAD_CANNOT_OPEN, LOAD_READ_ERROR, LOAD_PREPARE_ERROR, LOAD_OK };
    ELoad LoadFile(const std::filesystem::path& strPath);

    // File New: empties m_hexLoaded; m_hexPrepared and m_nPreparedVersion stay.
    bool OnNewDocument();

    // Prepares m_hexLoaded for m_Version with S = g_dwStartFlash: versions 1
    // and 2 insert the program size (2 also the reset address) and the CRC
    // and log each insertion; all versions rebuild m_hexPrepared as a copy
    // padded to whole pages in the version's windows (versions 0 and out of
    // range: [S, 0x1D080000), nothing inserted). On failure ("Upper address
    // not found:", "Add Size error:", "Add Reset Address error:", "Add CRC
    // error:") shows and logs the text, leaves m_hexLoaded as the failed
    // insertion left it and empties m_hexPrepared. Fills m_prep.
    bool PrepareImage();

    CHexFile m_hexLoaded;       // as read, with the inserted words; the grid shows it
    CHexFile m_hexPrepared;     // page-aligned copy that the update jobs send
    _SETTINGS m_dlgPref;        // the settings in force
    int m_nPreparedVersion = 0; // m_Version when a file was last read successfully
    _PREPARATION m_prep;        // what the last PrepareImage did

    // ---- Update jobs (Program, Verify, Read User ID) ----
    // Members, handlers and the job thread's stop on destruction are
    // implemented in QuorvelDocJobs.cpp.

    // The Update commands. Each starts the job on its own thread and returns
    // at once: true when a job thread was started. "Program" refuses with the
    // error box "Verision Mismatch" when m_Version is not the version the
    // images were prepared for; "Program" and "Verify" refuse a version
    // outside 0-3 with "Invalid Verision". A previous job is stopped first
    // (StopJob). Trailing ':' are removed from m_dlgPref.m_Port.
    bool OnProgram();
    bool OnVerify();
    bool OnReadUserId();

    // Update-UI rules: the Update commands may be enabled when m_hexLoaded
    // holds a block and no job runs; New, Open and the recent files when no
    // job runs.
    bool OnUpdateJobCommand() const;
    bool OnUpdateFileCommand() const;

    // Whether a job thread exists and has not ended.
    bool IsJobRunning() const;
    // Asks the running job to stop between frames; returns at once. Any thread.
    void RequestStopJob();
    // Ends the previous job: asks a running one to stop, waits for its thread
    // without limit (the job closes its port, logs "End" and switches a boot
    // server off first) and forgets the thread.
    void StopJob();
    // Waits for the job thread to end (no stop request) and tells whether the
    // job fully succeeded. False when no job was started.
    bool WaitJob();

    _UPDATEJOB m_job;       // the record the job thread reads
    HTHREAD m_hThread;      // the job thread; null when none
    DWORD m_dwThreadId = 0; // its id; 0 when none

private:
    bool HasPreparedImage() const;
    bool StartImageJob(THREADPROC pfnStandard, THREADPROC pfnBootUpdate);
    bool StartJob(THREADPROC pfnThread);
    void FillJob();
    // Destroyed first of the job members: stops a running job before the
    // record and the images go away.
    struct CJobStopper {
        CQuorvelDoc* pDoc;
        ~CJobStopper() { pDoc->StopJob(); }
    } m_jobStopper{this};

public:
    // ---- End of update jobs ----

protected:
    // Shows the formatted text in an error box, then logs it.
    void Fail(const wchar_t* pszFormat, ...);

    CReport* m_pReport; // not owned; may be null

private:
    bool PrepareWithWords(DWORD dwSizeOffset, bool bResetAddress);
    void AlignPrepared();
};
