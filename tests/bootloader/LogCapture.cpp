/*
 * Test doubles for the log sink and the report. The CLogCapture constructor installs the object as
 * g_pStdOut, and the destructor releases it. Each Printf is formatted, appended under a mutex, and
 * then wakes any WaitFor caller. CReportCapture keeps error boxes and the last progress count
 * under its own mutex. This lets a job thread write while the test thread reads through Text,
 * Boxes and LastDone.
 */
#include "LogCapture.h"

#include "ui/logchannel/Format.h"

#include <chrono>

CLogCapture::CLogCapture() {
    g_pStdOut = this;
}

CLogCapture::~CLogCapture() {
    g_pStdOut.Release(this);
}

int CLogCapture::Printf(const wchar_t* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    int n = VPrintf(pszFormat, args);
    va_end(args);
    return n;
}

// Formatting happens outside the lock, and only the append is guarded. Notifying after the lock is
// released lets a woken waiter take the mutex at once.
int CLogCapture::VPrintf(const wchar_t* pszFormat, va_list args) {
    std::wstring strText;
    int n = FormatV(strText, pszFormat, args);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The text is appended through c_str, so it stops at the first null character.
        m_strText += strText.c_str();
    }
    m_cvText.notify_all();
    return n;
}

std::wstring CLogCapture::Text() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strText;
}

bool CLogCapture::WaitFor(const std::wstring& strPart) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before waiting, so text already logged returns true at once.
    // Spurious wakeups simply re-check.
    return m_cvText.wait_for(lock, std::chrono::seconds(20),
                             [&] { return m_strText.find(strPart) != std::wstring::npos; });
}

void CLogCapture::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strText.clear();
}

void CReportCapture::ErrorBox(const std::wstring& strText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back(strText);
}

void CReportCapture::Progress(const wchar_t*, unsigned nDone, unsigned nTotal) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A call with a zero total leaves the last count as it was.
    if (nTotal != 0)
        m_nLastDone = nDone;
}

std::vector<std::wstring> CReportCapture::Boxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

unsigned CReportCapture::LastDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLastDone;
}
