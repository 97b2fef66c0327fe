/*
 * Parses hex digits into a DWORD: blanks and tabs before the digits are skipped, one after them
 * ends the number, any other character gives 0, and past eight digits only the last eight remain.
 */
#include "image/HexFile.h"

DWORD HexToUInt(const wchar_t* pszText) {
    DWORD dwValue = 0;
    bool bDigits = false;
    for (const wchar_t* p = pszText; *p; ++p) {
        const wchar_t c = *p;
        if (c == L' ' || c == L'\t') {
            if (bDigits)
                break;
            continue;
        }
        DWORD dwDigit;
        if (c >= L'0' && c <= L'9')
            dwDigit = c - L'0';
        else if (c >= L'A' && c <= L'F')
            dwDigit = c - L'A' + 10;
        else if (c >= L'a' && c <= L'f')
            dwDigit = c - L'a' + 10;
        else
            return 0;
        dwValue = (dwValue << 4) | dwDigit;
        bDigits = true;
    }
    return dwValue;
}
