/*
 * Cuts the text at each ':' and keeps only non-empty pieces; the loop runs to size() inclusive so
 * the last piece is taken, e.g. "a::b:" gives "a" and "b".
 */
#include "bootloader/SplitAddress.h"

size_t SplitAddress(const std::wstring& strText, std::vector<std::wstring>& parts) {
    parts.clear();
    size_t nStart = 0;
    while (nStart <= strText.size()) {
        size_t nEnd = strText.find(L':', nStart);
        if (nEnd == std::wstring::npos)
            nEnd = strText.size();
        if (nEnd > nStart)
            parts.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return parts.size();
}
