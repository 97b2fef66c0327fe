// A tagged value with the OLE Automation type codes, used for port
// properties, and the conversions between its types.
//
// VARIANT is a plain value type: copying copies the text, nothing is shared,
// and there is nothing to free. VariantInit/VariantClear/VariantCopy exist so
// code reads like the callers expect; VariantChangeType reports failures as
// HRESULTs. VariantConvert and the VariantTo* helpers throw CComError instead,
// which is how property setters report a value they cannot use.
#pragma once

#include "Types.h"

#include <cstdint>
#include <exception>
#include <string>

// Type codes (OLE Automation numbering).
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
};

using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT S_OK = 0;
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000A);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    // The member named by vt holds the value; the others are unspecified.
    union {
        std::int8_t cVal;
        BYTE bVal;
        std::int16_t iVal;
        std::int32_t lVal = 0;
        WORD uiVal;
        DWORD ulVal;
        int intVal;
        unsigned int uintVal;
        VARIANT_BOOL boolVal;
    };
    std::wstring bstrVal; // VT_BSTR only
};

// Builders for the types the ports hand around.
VARIANT VariantFromInt(int nValue);             // VT_INT
VARIANT VariantFromI4(std::int32_t lValue);     // VT_I4
VARIANT VariantFromUI2(WORD wValue);            // VT_UI2
VARIANT VariantFromUI4(DWORD dwValue);          // VT_UI4
VARIANT VariantFromBool(bool bValue);           // VT_BOOL, VARIANT_TRUE or VARIANT_FALSE
VARIANT VariantFromText(std::wstring strValue); // VT_BSTR

// Makes *pv VT_EMPTY.
void VariantInit(VARIANT* pv);
// Makes *pv VT_EMPTY and drops its text. Always S_OK.
HRESULT VariantClear(VARIANT* pv);
// *pvDest := *pvSrc. Always S_OK (a failed allocation throws std::bad_alloc).
HRESULT VariantCopy(VARIANT* pvDest, const VARIANT* pvSrc);

// Converts *pvSrc to type vt into *pvDest (the two may be the same object);
// wFlags is accepted for familiarity and ignored. Rules:
// - numbers to numbers keep the value; one the target cannot hold gives
//   DISP_E_OVERFLOW (VT_BOOL true counts as -1);
// - text to a number: optional blanks and sign, decimal digits, an optional
//   fraction rounded half to even, optional blanks; anything else
//   DISP_E_TYPEMISMATCH, a value out of range DISP_E_OVERFLOW;
// - text to VT_BOOL: "true"/"false" in any case, or a number (nonzero true);
// - numbers to text: decimal; VT_BOOL to text: "-1" or "0";
// - VT_EMPTY gives 0, false or an empty text; VT_NULL converts to nothing
//   but VT_NULL and VT_EMPTY (DISP_E_TYPEMISMATCH);
// - a type code this value does not carry: DISP_E_BADVARTYPE.
// On failure *pvDest is left unchanged.
HRESULT VariantChangeType(VARIANT* pvDest, const VARIANT* pvSrc, WORD wFlags, VARTYPE vt);

// The exception a failed conversion raises; carries the HRESULT.
class CComError : public std::exception {
public:
    explicit CComError(HRESULT hr) : m_hr(hr) {}
    HRESULT Error() const { return m_hr; }
    const char* what() const noexcept override;

private:
    HRESULT m_hr;
};

// VariantChangeType that throws CComError on failure.
VARIANT VariantConvert(const VARIANT& var, VARTYPE vt);
int VariantToInt(const VARIANT& var);           // via VT_INT
WORD VariantToUI2(const VARIANT& var);          // via VT_UI2
DWORD VariantToUI4(const VARIANT& var);         // via VT_UI4
std::wstring VariantToText(const VARIANT& var); // via VT_BSTR
