/*
 * Puts the command's error boxes and progress on stderr. ErrorBox and Progress share one mutex and
 * a flag that records an unfinished bar line. Because of that flag, an error first ends the bar
 * line with a line feed instead of writing over it.
 */
#include "cli/CliReport.h"

#include "ui/logchannel/ConsoleOut.h"
#include "ui/logchannel/Utf8.h"

#include <algorithm>
#include <string>
#include <unistd.h>

CCliReport::CCliReport() : m_bTerminal(::isatty(STDERR_FILENO) == 1) {}

// The caller must hold m_lock, since the flag and the stderr write must change together.
void CCliReport::EndBarLocked() {
    if (m_bBarShowing)
        WriteAll(STDERR_FILENO, "\n", 1);
    m_bBarShowing = false;
}

void CCliReport::ErrorBox(const std::wstring& strText) {
    std::string strOut = ToUtf8(strText);
    if (strOut.empty() || strOut.back() != '\n')
        strOut += '\n';
    std::lock_guard lock(m_lock);
    EndBarLocked();
    WriteAll(STDERR_FILENO, strOut.data(), strOut.size());
}

void CCliReport::Progress(const wchar_t* pszPass, unsigned nDone, unsigned nTotal) {
    if (!m_bTerminal)
        return;
    std::lock_guard lock(m_lock);
    if (nTotal == 0) {
        EndBarLocked();
        return;
    }
    constexpr unsigned kWidth = 30;
    // Done is clamped to total and widened to 64 bits so the product cannot overflow. For example,
    // 5 of 12 gives 5 * 30 / 12 = 12 '#' and 18 '.'.
    const unsigned nFilled = static_cast<unsigned>(
        static_cast<unsigned long long>(std::min(nDone, nTotal)) * kWidth / nTotal);
    const std::string strLine = "\r" + ToUtf8(pszPass ? pszPass : L"") + " [" +
                                std::string(nFilled, '#') + std::string(kWidth - nFilled, '.') +
                                "] " + std::to_string(nDone) + "/" + std::to_string(nTotal);
    WriteAll(STDERR_FILENO, strLine.data(), strLine.size());
    m_bBarShowing = true;
}
