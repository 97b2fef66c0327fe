// Wide printf formatting without a length limit.
#pragma once

#include <cstdarg>
#include <string>

// Formats like vswprintf into strOut (which may then hold embedded 0
// characters, as the format produced them). Returns the length, or -1 when
// the format or an argument could not be converted (strOut is then empty).
int FormatV(std::wstring& strOut, const wchar_t* pszFormat, va_list args);
