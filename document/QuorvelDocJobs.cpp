// The document's Update commands: Program, Verify and Read User ID, each run
// as a job on its own thread, and the rules that keep the image unchanged
// while a job runs.
#include "document/QuorvelDoc.h"

#include "platform/Report.h"

#include <algorithm>

namespace {

DWORD Milliseconds(int nSetting) {
    return static_cast<DWORD>(std::max(nSetting, 0));
}

} // namespace

bool CQuorvelDoc::IsJobRunning() const {
    return m_hThread && m_hThread->ExitCode() == STILL_ACTIVE;
}

bool CQuorvelDoc::OnUpdateJobCommand() const {
    return !m_hexLoaded.m_blocks.empty() && !IsJobRunning();
}

bool CQuorvelDoc::OnUpdateFileCommand() const {
    return !IsJobRunning();
}

void CQuorvelDoc::RequestStopJob() {
    m_job.stop.Request();
}

void CQuorvelDoc::StopJob() {
    if (!m_hThread)
        return;
    if (IsJobRunning())
        m_job.stop.Request();
    m_hThread->Join();
    m_hThread.reset();
    m_dwThreadId = 0;
}

bool CQuorvelDoc::WaitJob() {
    if (!m_hThread)
        return false;
    m_hThread->Join();
    return m_job.succeeded;
}

// Runs only while no job thread exists: the record is the job thread's input.
void CQuorvelDoc::FillJob() {
    m_job.image = &m_hexPrepared;
    m_job.port = m_dlgPref.m_Port;
    m_job.postReset = m_dlgPref.m_PostReset;
    m_job.proxy = m_dlgPref.m_Proxy;
    m_job.access.strUser = m_dlgPref.m_BoardUser;
    m_job.access.strPassword = m_dlgPref.m_BoardPassword;
    m_job.access.dwResetWait = Milliseconds(m_dlgPref.m_ResetWait);
    m_job.access.dwHttpResetWait = Milliseconds(m_dlgPref.m_HttpResetWait);
    m_job.access.dwBootServerWait = Milliseconds(m_dlgPref.m_BootServerWait);
    m_job.access.pStop = &m_job.stop;
    m_job.pReport = m_pReport;
    m_job.stop.Clear();
    m_job.succeeded = false;
}

bool CQuorvelDoc::StartJob(THREADPROC pfnThread) {
    m_hThread = CThread::Start(pfnThread, &m_job);
    m_dwThreadId = m_hThread ? m_hThread->Id() : 0;
    return static_cast<bool>(m_hThread);
}

namespace {

void ShowBox(CReport* pReport, const wchar_t* pszText) {
    if (pReport != nullptr)
        pReport->ErrorBox(pszText);
}

void TrimTrailingColons(std::wstring& strPort) {
    while (!strPort.empty() && strPort.back() == L':')
        strPort.pop_back();
}

} // namespace

// A file that failed to read or prepare leaves no prepared image: a job over
// it would send nothing and still end as if it had succeeded.
bool CQuorvelDoc::HasPreparedImage() const {
    if (!m_hexPrepared.m_blocks.empty())
        return true;
    ShowBox(m_pReport, L"No prepared image:\nthe file failed to read or prepare; open it again\n");
    return false;
}

bool CQuorvelDoc::OnProgram() {
    if (m_dlgPref.m_Version != m_nPreparedVersion) {
        ShowBox(m_pReport, L"Verision Mismatch");
        return false;
    }
    return StartImageJob(ProgramThread, ProgramBootThread);
}

bool CQuorvelDoc::OnVerify() {
    return StartImageJob(VerifyThread, VerifyBootThread);
}

// Program and Verify: the standard thread for versions 0-2, the boot-update
// thread for version 3.
bool CQuorvelDoc::StartImageJob(THREADPROC pfnStandard, THREADPROC pfnBootUpdate) {
    TrimTrailingColons(m_dlgPref.m_Port);
    // The previous job ends before its record is refilled.
    StopJob();
    FillJob();
    const int nVersion = m_dlgPref.m_Version;
    if (nVersion < 0 || nVersion > 3) {
        ShowBox(m_pReport, L"Invalid Verision");
        return false;
    }
    if (!HasPreparedImage())
        return false;
    return StartJob(nVersion == 3 ? pfnBootUpdate : pfnStandard);
}

bool CQuorvelDoc::OnReadUserId() {
    TrimTrailingColons(m_dlgPref.m_Port);
    StopJob();
    FillJob();
    return StartJob(ReadUserIdThread);
}
