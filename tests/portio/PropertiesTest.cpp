/*
 * Checks the configuration text helpers. ConfigFields splits at colons and drops empty fields but
 * keeps spaces inside a field. WtoI reads a leading integer the way _wtoi does and clamps overflow
 * to INT_MAX or INT_MIN. The property value tables are searched by name without regard to case, or
 * by code, up to the entry with a null name.
 */
#include "portio/PortProperties.h"

#include <climits>

#include <gtest/gtest.h>

TEST(ConfigFields, EmptyFieldsAreSkipped) {
    using Fields = std::vector<std::wstring>;
    const std::pair<const wchar_t*, Fields> cases[] = {
        {nullptr, {}},
        {L"", {}},
        {L":::", {}},
        {L"COM7", {L"COM7"}},
        {L"COM7::19200", {L"COM7", L"19200"}},
        {L":host:80:", {L"host", L"80"}},
        {L"pipe:stdin:stdout", {L"pipe", L"stdin", L"stdout"}},
        {L"a b: c", {L"a b", L" c"}},
    };
    for (const auto& [pszText, expected] : cases)
        EXPECT_EQ(ConfigFields(pszText), expected) << (pszText ? pszText : L"(null)");
}

TEST(ConfigFields, NumbersReadLikeWtoi) {
    const std::pair<const wchar_t*, int> cases[] = {
        {L"19200", 19200},
        {L"  42", 42},
        {L"-7", -7},
        {L"+8", 8},
        {L"12ab", 12},
        {L"ab", 0},
        {L"", 0},
        {L"70000", 70000},
        {L"99999999999", INT_MAX},
        {L"-99999999999", INT_MIN},
    };
    for (const auto& [pszText, n] : cases)
        EXPECT_EQ(WtoI(pszText), n) << pszText;
}

TEST(PropertyValues, NamesAndCodesIgnoringCase) {
    static const _PROPVALUE values[] = {{L"TCP", 0}, {L"UDP", 1}, {L"Server", 2}, {nullptr, 0}};
    int n = -1;
    EXPECT_TRUE(FindPropertyValue(values, L"server", &n));
    EXPECT_EQ(n, 2);
    // A prefix of a name is no match: "serv" fails although "server" finds code 2.
    EXPECT_FALSE(FindPropertyValue(values, L"serv", &n));
    EXPECT_FALSE(FindPropertyValue(nullptr, L"TCP", &n));
    EXPECT_STREQ(PropertyValueName(values, 1), L"UDP");
    // No entry has code 3, so the lookup runs to the null-named terminator and gives nullptr.
    EXPECT_EQ(PropertyValueName(values, 3), nullptr);
}
