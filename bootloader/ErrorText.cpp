/*
 * Builds the failure text from the prefix and the code cast to signed, so 0xFFFFFFFF prints as -1,
 * then adds the message if there is one.
 */
#include "bootloader/ErrorText.h"

#include "platform/LastError.h"

std::wstring ErrorText(DWORD dwError, const wchar_t* pszPrefix) {
    std::wstring strText = pszPrefix;
    strText += L" ->" + std::to_wstring(static_cast<std::int32_t>(dwError)) + L"\n";
    std::wstring strMessage = ErrorMessage(dwError);
    if (!strMessage.empty())
        strText += strMessage + L"\n";
    return strText;
}
