/*
 * Table-driven property access and text parsing shared by the port classes. Property tables and
 * value lists are arrays ended by a row with a null name, and every walk here stops at that row.
 * Name lookups use EqualsNoCase, which reduces to StartsWithNoCase once the lengths match.
 * ConfigFields splits configuration text at colons, and WtoI turns a field into an int, clamping
 * instead of overflowing.
 */
#include "portio/PortProperties.h"

#include <climits>
#include <cwctype>

BOOL EnumPropertyTable(const _PROPDESC* pTable, std::atomic<int>& nCursor, const _PROPDESC** ppDesc,
                       BOOL bFirst) {
    // Only bFirst rewinds; otherwise the walk continues from wherever the cursor was left, so
    // callers passing the same cursor share one position.
    if (bFirst)
        nCursor.store(0);
    // The cursor stops on the terminating row: it only moves past named rows.
    int i = nCursor.load();
    if (!pTable[i].pszName)
        return FALSE;
    *ppDesc = &pTable[i];
    nCursor.store(i + 1);
    return TRUE;
}

BOOL SetPropertyByNameInTable(CPortIO* pPort, const _PROPDESC* pTable, const wchar_t* pszName,
                              const VARIANT& value) {
    if (!pszName)
        return FALSE;
    BOOL bResult = FALSE;
    // Both the name and the VARIANT type must match, so a row with the right name but another type
    // sets nothing and bResult stays FALSE.
    for (const _PROPDESC* pRow = pTable; pRow->pszName; ++pRow)
        if (pRow->dwType == value.vt && EqualsNoCase(pRow->pszName, pszName))
            bResult = pPort->SetProperty(pRow->nId, value);
    return bResult;
}

bool FindPropertyValue(const _PROPVALUE* pValues, const std::wstring& strName, int* pnValue) {
    // A null list is treated like an empty one.
    for (const _PROPVALUE* p = pValues; p && p->pszName; ++p) {
        if (EqualsNoCase(p->pszName, strName)) {
            *pnValue = p->nValue;
            return true;
        }
    }
    return false;
}

const wchar_t* PropertyValueName(const _PROPVALUE* pValues, int nValue) {
    for (const _PROPVALUE* p = pValues; p && p->pszName; ++p)
        if (p->nValue == nValue)
            return p->pszName;
    return nullptr;
}

std::vector<std::wstring> ConfigFields(const wchar_t* pszConfig) {
    std::vector<std::wstring> fields;
    if (!pszConfig)
        return fields;
    std::wstring field;
    // Trace for "a::b": 'a' collects, the first colon pushes "a", the second finds the field empty
    // and pushes nothing, and the terminator pushes "b".
    for (const wchar_t* p = pszConfig;; ++p) {
        if (*p == L':' || *p == L'\0') {
            if (!field.empty())
                fields.push_back(std::move(field));
            field.clear();
            if (*p == L'\0')
                break;
        } else {
            field += *p;
        }
    }
    return fields;
}

int WtoI(const std::wstring& str) {
    size_t i = 0;
    while (i < str.size() && std::iswspace(str[i]))
        ++i;
    bool bNeg = false;
    if (i < str.size() && (str[i] == L'+' || str[i] == L'-'))
        bNeg = str[i++] == L'-';
    long long value = 0;
    for (; i < str.size() && str[i] >= L'0' && str[i] <= L'9'; ++i) {
        value = value * 10 + (str[i] - L'0');
        // Capping at INT_MAX + 1 keeps the long long from overflowing on long digit runs and still
        // lets "-2147483648" negate to INT_MIN; a positive 2147483648 is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (bNeg)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    // With equal lengths, the prefix test compares every character.
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool StartsWithNoCase(const std::wstring& str, const std::wstring& prefix) {
    if (str.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(str[i]) != std::towlower(prefix[i]))
            return false;
    return true;
}
