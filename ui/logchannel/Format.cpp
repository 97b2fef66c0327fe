#include "ui/logchannel/Format.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int FormatV(std::wstring& strOut, const wchar_t* pszFormat, va_list args) {
    strOut.clear();
    // Log lines are short: try a stack buffer first.
    wchar_t buf[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vswprintf(buf, sizeof buf / sizeof buf[0], pszFormat, copy);
    va_end(copy);
    if (n >= 0) {
        strOut.assign(buf, static_cast<size_t>(n));
        return n;
    }
    // vswprintf gives -1 both for "too long" and for a failed conversion; a
    // memory stream takes any length and tells the two apart.
    wchar_t* pText = nullptr;
    size_t nLength = 0;
    FILE* pStream = open_wmemstream(&pText, &nLength);
    if (!pStream)
        return -1;
    va_copy(copy, args);
    n = std::vfwprintf(pStream, pszFormat, copy);
    va_end(copy);
    std::fclose(pStream);
    if (n >= 0)
        strOut.assign(pText, nLength);
    std::free(pText);
    return n;
}
