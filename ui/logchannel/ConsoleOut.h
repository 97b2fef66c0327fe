// A log sink for command-line programs: writes each call's text to a file
// descriptor (normally stdout) as UTF-8, with "\r\n" written as "\n".
#pragma once

#include "ui/logchannel/StdOut.h"

#include <mutex>

class CConsoleOut : public CStdOut {
public:
    explicit CConsoleOut(int nFd) : m_nFd(nFd) {}

    // Any thread. The text of one call, up to its first 0, goes out with one
    // write, so it reaches the descriptor whole. Returns the formatted
    // length; write errors (a closed pipe) are ignored.
    int Printf(const wchar_t* pszFormat, ...) override;
    int VPrintf(const wchar_t* pszFormat, va_list args) override;

private:
    int m_nFd;
    std::mutex m_lock; // keeps calls whole when a write has to be continued
};

// Writes the whole buffer to nFd, continuing after partial writes and
// interruptions. Returns false on an error.
bool WriteAll(int nFd, const char* pData, size_t nLength);
