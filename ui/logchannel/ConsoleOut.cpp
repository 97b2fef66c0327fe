/*
 * Formats a wide log call, turns each CR LF pair into LF and encodes the text as UTF-8. It then
 * writes the text to the descriptor under the mutex through WriteAll, which keeps writing until
 * every byte is out.
 */
#include "ui/logchannel/ConsoleOut.h"

#include "ui/logchannel/Format.h"
#include "ui/logchannel/Utf8.h"

#include <cerrno>
#include <cwchar>
#include <string>
#include <unistd.h>

bool WriteAll(int nFd, const char* pData, size_t nLength) {
    while (nLength > 0) {
        // write may take fewer bytes than asked. The loop goes on from where it stopped, and EINTR
        // repeats the same call.
        const ssize_t n = ::write(nFd, pData, nLength);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pData += n;
        nLength -= static_cast<size_t>(n);
    }
    return true;
}

int CConsoleOut::Printf(const wchar_t* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    const int n = VPrintf(pszFormat, args);
    va_end(args);
    return n;
}

int CConsoleOut::VPrintf(const wchar_t* pszFormat, va_list args) {
    std::wstring strText;
    const int nLength = FormatV(strText, pszFormat, args);
    // This cuts the text at its first 0. "ab\0c" becomes "ab".
    strText.resize(std::wcslen(strText.c_str()));
    std::wstring strOut;
    strOut.reserve(strText.size());
    for (size_t i = 0; i < strText.size(); ++i) {
        // Only a CR right before an LF is dropped. "a\r\nb" becomes "a\nb", and a lone "\r" stays.
        if (strText[i] == L'\r' && i + 1 < strText.size() && strText[i + 1] == L'\n')
            continue;
        strOut += strText[i];
    }
    const std::string strBytes = ToUtf8(strOut);
    std::lock_guard lock(m_lock);
    WriteAll(m_nFd, strBytes.data(), strBytes.size());
    return nLength;
}
