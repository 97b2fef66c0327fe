// Installs a log sink that keeps every OutPrintf text, for checking the
// job's log lines, and a CReport that keeps error boxes and progress.
#pragma once

#include "platform/Report.h"
#include "ui/logchannel/StdOut.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CLogCapture : public CStdOut {
public:
    CLogCapture();  // becomes the current sink
    ~CLogCapture(); // releases it

    int Printf(const wchar_t* pszFormat, ...) override;
    int VPrintf(const wchar_t* pszFormat, va_list args) override;

    std::wstring Text() const;
    void Clear();
    // Waits (up to 20 s) until the log holds strPart; false when it did not.
    bool WaitFor(const std::wstring& strPart);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cvText;
    std::wstring m_strText;
};

class CReportCapture : public CReport {
public:
    void ErrorBox(const std::wstring& strText) override;
    void Progress(const wchar_t* pszPass, unsigned nDone, unsigned nTotal) override;

    std::vector<std::wstring> Boxes() const;
    unsigned LastDone() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_boxes;
    unsigned m_nLastDone = 0;
};
