/*
 * Checks the VARIANT conversions: VariantChangeType between integer, boolean and text types, the
 * throwing VariantTo* helpers, conversion in place, and VariantClear. A table gives each source,
 * target type, expected HRESULT and, on success, the result rendered by Show. One loop therefore
 * covers overflow, type mismatch and a bad target type, and also checks that a failed conversion
 * leaves the destination untouched.
 */
#include "platform/Variant.h"

#include <gtest/gtest.h>

namespace {

VARIANT Empty() {
    // The default VARIANT; the table expects it to convert to 0 as an int and to an empty string
    // as text.
    return VARIANT{};
}
VARIANT Null() {
    // A VT_NULL value, which the table expects every conversion to refuse with a type mismatch.
    VARIANT v;
    v.vt = VT_NULL;
    return v;
}
VARIANT Bool(bool b) {
    return VariantFromBool(b);
}
VARIANT Text(const wchar_t* s) {
    return VariantFromText(s);
}

// The value as a number or text, whatever its type, for comparing.
std::wstring Show(const VARIANT& v) {
    switch (v.vt) {
    case VT_BSTR:
        // Text is quoted so that an empty string shows as '' and text can never be confused with a
        // number.
        return L"'" + v.bstrVal + L"'";
    case VT_INT:
        return std::to_wstring(v.intVal);
    case VT_I4:
        return std::to_wstring(v.lVal);
    case VT_UI2:
        return std::to_wstring(v.uiVal);
    case VT_UI4:
        return std::to_wstring(v.ulVal);
    case VT_BOOL:
        // A true boolean prints as -1, which is why every conversion that yields true reads -1.
        return std::to_wstring(v.boolVal);
    default:
        return L"type " + std::to_wstring(v.vt);
    }
}

struct Case {
    VARIANT src;
    VARTYPE vt;
    HRESULT hr;
    const wchar_t* pszShown; // Show() of the result when hr is S_OK
};

} // namespace

TEST(Variant, ChangeTypeFollowsTheAutomationRules) {
    // Text rounds half to even: 2.5 gives 2 and 3.5 gives 4, while 2.51 is past the half and gives
    // 3. Booleans are -1 or 0, so true overflows VT_UI2 and any nonzero int becomes -1.
    const Case cases[] = {
        {VariantFromI4(19200), VT_INT, S_OK, L"19200"},
        {VariantFromInt(-1), VT_I4, S_OK, L"-1"},
        {VariantFromInt(65535), VT_UI2, S_OK, L"65535"},
        {VariantFromInt(65536), VT_UI2, DISP_E_OVERFLOW, nullptr},
        {VariantFromInt(-1), VT_UI2, DISP_E_OVERFLOW, nullptr},
        {VariantFromInt(-1), VT_UI4, DISP_E_OVERFLOW, nullptr},
        {VariantFromUI4(0x80000000u), VT_INT, DISP_E_OVERFLOW, nullptr},
        {VariantFromUI4(0xFFFFFFFFu), VT_BSTR, S_OK, L"'4294967295'"},
        {Bool(true), VT_INT, S_OK, L"-1"},
        {Bool(true), VT_UI2, DISP_E_OVERFLOW, nullptr},
        {Bool(true), VT_BSTR, S_OK, L"'-1'"},
        {VariantFromInt(7), VT_BOOL, S_OK, L"-1"},
        {VariantFromInt(0), VT_BOOL, S_OK, L"0"},
        {Text(L"19200"), VT_INT, S_OK, L"19200"},
        {Text(L"  -42 "), VT_INT, S_OK, L"-42"},
        {Text(L"2.5"), VT_INT, S_OK, L"2"}, // half to even
        {Text(L"3.5"), VT_INT, S_OK, L"4"},
        {Text(L"2.51"), VT_INT, S_OK, L"3"},
        {Text(L"70000"), VT_UI2, DISP_E_OVERFLOW, nullptr},
        {Text(L"99999999999999999999"), VT_INT, DISP_E_OVERFLOW, nullptr},
        {Text(L"x"), VT_INT, DISP_E_TYPEMISMATCH, nullptr},
        {Text(L"12ab"), VT_INT, DISP_E_TYPEMISMATCH, nullptr},
        {Text(L""), VT_INT, DISP_E_TYPEMISMATCH, nullptr},
        {Text(L"TRUE"), VT_BOOL, S_OK, L"-1"},
        {Text(L"false"), VT_BOOL, S_OK, L"0"},
        {Text(L"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
        {VariantFromInt(-5), VT_BSTR, S_OK, L"'-5'"},
        {Empty(), VT_INT, S_OK, L"0"},
        {Empty(), VT_BSTR, S_OK, L"''"},
        {Null(), VT_INT, DISP_E_TYPEMISMATCH, nullptr},
        {Null(), VT_BSTR, DISP_E_TYPEMISMATCH, nullptr},
        {VariantFromInt(1), static_cast<VARTYPE>(5) /* VT_R8 */, DISP_E_BADVARTYPE, nullptr},
    };
    for (const Case& c : cases) {
        // The destination starts as text so a failed conversion can be seen to leave it as it was.
        VARIANT dest = Text(L"unchanged");
        HRESULT hr = VariantChangeType(&dest, &c.src, 0, c.vt);
        EXPECT_EQ(hr, c.hr) << "from " << c.src.vt << " " << testing::PrintToString(Show(c.src))
                            << " to " << c.vt;
        if (c.hr == S_OK) {
            EXPECT_EQ(dest.vt, c.vt);
            EXPECT_EQ(Show(dest), c.pszShown);
        } else {
            EXPECT_EQ(Show(dest), L"'unchanged'") << "a failed conversion leaves the target alone";
        }
    }
}

TEST(Variant, ConvertThrowsTheHResult) {
    try {
        VariantToInt(Text(L"fast"));
        FAIL() << "no exception";
    } catch (const CComError& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
        // The raw bit pattern is checked as well as the named constant, so the HRESULT value
        // itself is pinned.
        EXPECT_EQ(static_cast<DWORD>(e.Error()), 0x80020005u);
    }
    try {
        VariantToUI2(VariantFromInt(70000));
        FAIL() << "no exception";
    } catch (const CComError& e) {
        EXPECT_EQ(static_cast<DWORD>(e.Error()), 0x8002000Au);
    }
    EXPECT_EQ(VariantToText(VariantFromUI2(80)), L"80");
    EXPECT_EQ(VariantToUI4(Text(L"4294967295")), 0xFFFFFFFFu);
}

TEST(Variant, ChangeTypeInPlace) {
    VARIANT v = Text(L"115200");
    // Source and destination are the same variant. After the conversion the old string must be
    // dropped, leaving bstrVal empty.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_INT), S_OK);
    EXPECT_EQ(v.vt, VT_INT);
    EXPECT_EQ(v.intVal, 115200);
    EXPECT_TRUE(v.bstrVal.empty());
    VariantClear(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}
