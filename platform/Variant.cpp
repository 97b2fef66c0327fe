/*
 * Converts between the VARIANT type codes by routing every number through one 64-bit signed value.
 * A source is read with NumberOf or parsed with ParseNumber, checked against the target with
 * InRange, and stored with NumberVariant. VariantChangeType fixes the order of cases (bad type,
 * same type or empty, null, to text, to number), and VariantConvert with the VariantTo helpers
 * turns a failing HRESULT into a thrown CComError.
 */
#include "Variant.h"

#include <cstdint>
#include <cwctype>
#include <optional>

namespace {

// A value in the range of every integer type the VARIANT carries.
using Wide = std::int64_t;

bool IsNumberType(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

bool IsKnownType(VARTYPE vt) {
    return vt == VT_EMPTY || vt == VT_NULL || vt == VT_BSTR || IsNumberType(vt);
}

// VT_BOOL true reads as -1, so true converted to VT_UI1 overflows while to VT_I4 it gives -1.
// VT_EMPTY and any other code read as 0.
Wide NumberOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_I1:
        return v.cVal;
    case VT_UI1:
        return v.bVal;
    case VT_I2:
        return v.iVal;
    case VT_UI2:
        return v.uiVal;
    case VT_I4:
        return v.lVal;
    case VT_UI4:
        return v.ulVal;
    case VT_INT:
        return v.intVal;
    case VT_UINT:
        return v.uintVal;
    case VT_BOOL:
        return v.boolVal ? -1 : 0;
    default:
        return 0; // VT_EMPTY
    }
}

// Decimal text as OLE reads numbers: blanks, sign, digits, an optional
// fraction rounded half to even, blanks. nullopt when it is no number;
// a magnitude far beyond 64 bits is clipped (it overflows every target).
std::optional<Wide> ParseNumber(const std::wstring& s) {
    size_t i = 0, n = s.size();
    while (i < n && std::iswspace(s[i]))
        ++i;
    bool bNeg = false;
    if (i < n && (s[i] == L'+' || s[i] == L'-'))
        bNeg = s[i++] == L'-';
    // Once the magnitude reaches 2^40, the next digit sets it back to 2^40. A long digit run
    // therefore never overflows the 64-bit value, yet it still lies beyond every 32-bit range and
    // gives DISP_E_OVERFLOW.
    constexpr Wide kClip = Wide(1) << 40;
    Wide value = 0;
    size_t nDigits = 0;
    for (; i < n && s[i] >= L'0' && s[i] <= L'9'; ++i, ++nDigits)
        value = value >= kClip ? kClip : value * 10 + (s[i] - L'0');
    // Only the first fraction digit, and whether any later digit is nonzero, decide the rounding,
    // which is applied to the magnitude before the sign. For example, "2.5" gives 2, "3.5" gives
    // 4, "2.51" gives 3 and "-3.5" gives -4.
    if (i < n && s[i] == L'.') {
        ++i;
        size_t nFrac = 0;
        int nFirst = -1;
        bool bRest = false;
        for (; i < n && s[i] >= L'0' && s[i] <= L'9'; ++i, ++nFrac) {
            if (nFirst < 0)
                nFirst = s[i] - L'0';
            else if (s[i] != L'0')
                bRest = true;
        }
        // Fraction digits count as digits, so ".5" is a number (0, rounded to even) and "5." is 5,
        // while "." alone or blanks alone give nullopt.
        nDigits += nFrac;
        if (nFirst > 5 || (nFirst == 5 && (bRest || value % 2 == 1)))
            ++value;
    }
    while (i < n && std::iswspace(s[i]))
        ++i;
    // Anything left after the trailing blanks, such as the "e3" of "1e3", makes the whole text no
    // number.
    if (nDigits == 0 || i != n)
        return std::nullopt;
    return bNeg ? -value : value;
}

bool InRange(Wide v, VARTYPE vt) {
    switch (vt) {
    case VT_I1:
        return v >= INT8_MIN && v <= INT8_MAX;
    case VT_UI1:
        return v >= 0 && v <= UINT8_MAX;
    case VT_I2:
        return v >= INT16_MIN && v <= INT16_MAX;
    case VT_UI2:
        return v >= 0 && v <= UINT16_MAX;
    case VT_I4:
    case VT_INT:
        return v >= INT32_MIN && v <= INT32_MAX;
    case VT_UI4:
    case VT_UINT:
        return v >= 0 && v <= UINT32_MAX;
    default:
        return true; // VT_BOOL: any number
    }
}

// Called only with values that fit vt (after InRange, or from the builders' own types), so the
// narrowing casts keep the value.
VARIANT NumberVariant(Wide v, VARTYPE vt) {
    VARIANT r;
    r.vt = vt;
    switch (vt) {
    case VT_I1:
        r.cVal = static_cast<std::int8_t>(v);
        break;
    case VT_UI1:
        r.bVal = static_cast<BYTE>(v);
        break;
    case VT_I2:
        r.iVal = static_cast<std::int16_t>(v);
        break;
    case VT_UI2:
        r.uiVal = static_cast<WORD>(v);
        break;
    case VT_I4:
        r.lVal = static_cast<std::int32_t>(v);
        break;
    case VT_UI4:
        r.ulVal = static_cast<DWORD>(v);
        break;
    case VT_INT:
        r.intVal = static_cast<int>(v);
        break;
    case VT_UINT:
        r.uintVal = static_cast<unsigned>(v);
        break;
    case VT_BOOL:
        r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    default:
        break;
    }
    return r;
}

// Lowers both sides character by character and matches only when both end at the same point, so
// "truex" and "tru" do not match "true".
bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return i == a.size() && !b[i];
}

std::wstring Trimmed(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(s[b]))
        ++b;
    while (e > b && std::iswspace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

VARIANT VariantFromInt(int nValue) {
    return NumberVariant(nValue, VT_INT);
}
VARIANT VariantFromI4(std::int32_t lValue) {
    return NumberVariant(lValue, VT_I4);
}
VARIANT VariantFromUI2(WORD wValue) {
    return NumberVariant(wValue, VT_UI2);
}
VARIANT VariantFromUI4(DWORD dwValue) {
    return NumberVariant(dwValue, VT_UI4);
}
VARIANT VariantFromBool(bool bValue) {
    return NumberVariant(bValue ? 1 : 0, VT_BOOL);
}

VARIANT VariantFromText(std::wstring strValue) {
    VARIANT r;
    r.vt = VT_BSTR;
    r.bstrVal = std::move(strValue);
    return r;
}

void VariantInit(VARIANT* pv) {
    pv->vt = VT_EMPTY;
    pv->lVal = 0;
    pv->bstrVal.clear();
}

HRESULT VariantClear(VARIANT* pv) {
    VariantInit(pv);
    // VariantInit alone keeps the text's capacity; shrink_to_fit asks for that storage to be
    // released.
    pv->bstrVal.shrink_to_fit();
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvDest, const VARIANT* pvSrc) {
    if (pvDest != pvSrc)
        *pvDest = *pvSrc;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* pvDest, const VARIANT* pvSrc, WORD, VARTYPE vt) {
    const VARIANT& src = *pvSrc;
    if (!IsKnownType(src.vt) || !IsKnownType(vt))
        return DISP_E_BADVARTYPE;
    // The result goes into a local before the assignment because pvDest may be pvSrc. Every later
    // branch likewise reads src fully before writing *pvDest.
    if (vt == src.vt || vt == VT_EMPTY) {
        VARIANT r = vt == VT_EMPTY ? VARIANT{} : src;
        *pvDest = std::move(r);
        return S_OK;
    }
    // VT_NULL to VT_NULL and VT_NULL to VT_EMPTY were taken above, so the only pair left here that
    // succeeds is VT_EMPTY to VT_NULL.
    if (src.vt == VT_NULL || vt == VT_NULL) {
        if (vt != VT_NULL || src.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        VARIANT r;
        r.vt = VT_NULL;
        *pvDest = std::move(r);
        return S_OK;
    }
    if (vt == VT_BSTR) {
        std::wstring text;
        if (src.vt == VT_BOOL)
            text = src.boolVal ? L"-1" : L"0";
        else if (src.vt != VT_EMPTY)
            text = std::to_wstring(NumberOf(src));
        *pvDest = VariantFromText(std::move(text));
        return S_OK;
    }
    Wide value = 0;
    // "true" and "false" are tried only for a VT_BOOL target, on the trimmed text; otherwise the
    // number parser decides. So "  TRUE " gives VARIANT_TRUE, "true" to VT_INT is a type mismatch,
    // and "300" to VT_UI1 overflows.
    if (src.vt == VT_BSTR) {
        if (vt == VT_BOOL && EqualsNoCase(Trimmed(src.bstrVal), L"true"))
            value = 1;
        else if (vt == VT_BOOL && EqualsNoCase(Trimmed(src.bstrVal), L"false"))
            value = 0;
        else if (auto parsed = ParseNumber(src.bstrVal))
            value = *parsed;
        else
            return DISP_E_TYPEMISMATCH;
    } else {
        value = NumberOf(src);
    }
    if (!InRange(value, vt))
        return DISP_E_OVERFLOW;
    *pvDest = NumberVariant(value, vt);
    return S_OK;
}

const char* CComError::what() const noexcept {
    switch (m_hr) {
    case DISP_E_TYPEMISMATCH:
        return "the value has the wrong type";
    case DISP_E_OVERFLOW:
        return "the value is out of range";
    case DISP_E_BADVARTYPE:
        return "the value has an unknown type";
    case E_OUTOFMEMORY:
        return "out of memory";
    default:
        return "the value could not be converted";
    }
}

// r starts as VT_EMPTY and is returned only on S_OK; any other result is thrown inside a
// CComError.
VARIANT VariantConvert(const VARIANT& var, VARTYPE vt) {
    VARIANT r;
    HRESULT hr = VariantChangeType(&r, &var, 0, vt);
    if (hr != S_OK)
        throw CComError(hr);
    return r;
}

// Each helper reads the union member that matches its target type, which is valid only because
// VariantConvert succeeded.
int VariantToInt(const VARIANT& var) {
    return VariantConvert(var, VT_INT).intVal;
}
WORD VariantToUI2(const VARIANT& var) {
    return VariantConvert(var, VT_UI2).uiVal;
}
DWORD VariantToUI4(const VARIANT& var) {
    return VariantConvert(var, VT_UI4).ulVal;
}
std::wstring VariantToText(const VARIANT& var) {
    return VariantConvert(var, VT_BSTR).bstrVal;
}
