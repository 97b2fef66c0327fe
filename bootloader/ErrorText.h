// The text an update job shows for a failure: the prefix, the Win32 error
// number and its message.
#pragma once

#include "platform/Types.h"

#include <string>

// "<prefix> -><code>\n<message>\n", the code as a signed decimal number.
std::wstring ErrorText(DWORD dwError, const wchar_t* pszPrefix);
