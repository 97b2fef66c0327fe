// Helpers every port class uses for its property table and its
// configuration text.
#pragma once

#include "portio/PortIO.h"

#include <atomic>
#include <string>
#include <vector>

// EnumProperty over one class's table with the class's process-wide cursor.
BOOL EnumPropertyTable(const _PROPDESC* pTable, std::atomic<int>& nCursor, const _PROPDESC** ppDesc,
                       BOOL bFirst);

// SetPropertyByName over one class's table: every row whose name matches
// ignoring case and whose declared type equals value.vt is set through
// pPort->SetProperty (the walk does not stop at the first hit); the last such
// result is returned. FALSE without a match, the last error untouched.
BOOL SetPropertyByNameInTable(CPortIO* pPort, const _PROPDESC* pTable, const wchar_t* pszName,
                              const VARIANT& value);

// The named value of an enumerated property: its row in pValues whose name
// equals strName ignoring case; false when none does.
bool FindPropertyValue(const _PROPVALUE* pValues, const std::wstring& strName, int* pnValue);
// The name of nValue in pValues, or null.
const wchar_t* PropertyValueName(const _PROPVALUE* pValues, int nValue);

// The non-empty fields of a configuration text: fields are separated by ':',
// and leading, trailing and repeated colons count as one separator. A null
// text has no fields.
std::vector<std::wstring> ConfigFields(const wchar_t* pszConfig);

// Text to int as the C library's _wtoi reads it: optional blanks and sign,
// then digits up to the first other character; no digits give 0. Values
// beyond the int range stop at INT_MIN / INT_MAX.
int WtoI(const std::wstring& str);

// Comparisons ignoring case (ASCII letters).
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
bool StartsWithNoCase(const std::wstring& str, const std::wstring& prefix);
