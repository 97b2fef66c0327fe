/*
 * Checks how CLineBuffer turns appended text into shown text, and how it caps its line count.
 */
#include "ui/logchannel/LineBuffer.h"

#include <string>

#include <gtest/gtest.h>

namespace {
// Appends each piece in turn to a fresh buffer, so a case can split its text across calls.
std::wstring Shown(const std::vector<const wchar_t*>& pieces) {
    CLineBuffer lines;
    for (const wchar_t* p : pieces)
        lines.Append(p);
    return lines.GetText();
}
} // namespace

TEST(LineBuffer, CarriageReturnAndLineFeedRules) {
    // A carriage return moves back to the line start and later characters overwrite: "abc\rX\n"
    // shows "Xbc", and a bare line feed is shown as "\r\n".
    const struct {
        std::vector<const wchar_t*> pieces;
        const wchar_t* expected;
    } cases[] = {
        {{L"abc\rX\n"}, L"Xbc\r\n"},
        {{L"abc\r\n"}, L"abc\r\n"},
        {{L"abc\n"}, L"abc\r\n"},
        {{L"Connecting to ", L"COM4\r\n"}, L"Connecting to COM4\r\n"},
        {{L"50%\r", L"100%\r\n", L"End\r\n"}, L"100%\r\nEnd\r\n"},
        {{L"line\n\n"}, L"line\r\n\r\n"},
        {{L""}, L""},
        {{L"ab\rX"}, L"Xb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.pieces), c.expected) << c.expected;
}

TEST(LineBuffer, KeepsTheLastThousandLineStarts) {
    CLineBuffer lines;
    for (int i = 0; i < 999; ++i)
        lines.Append((L"line " + std::to_wstring(i) + L"\n").c_str());
    // 999 ended lines plus the open empty line after them count as 1000.
    EXPECT_EQ(lines.GetLineCount(), 1000);
    EXPECT_EQ(lines.m_nDroppedLines, 0);
    EXPECT_EQ(std::wstring(lines.GetText()).substr(0, 8), L"line 0\r\n");

    lines.Append(L"line 999\n"); // the 1000th line feed drops the first line
    EXPECT_EQ(lines.GetLineCount(), 1000);
    EXPECT_EQ(lines.m_nDroppedLines, 1);
    EXPECT_EQ(lines.m_nDroppedChars, 8);
    const std::wstring strText = lines.GetText();
    EXPECT_EQ(strText.substr(0, 8), L"line 1\r\n");
    EXPECT_EQ(strText.substr(strText.size() - 10), L"line 999\r\n");
    EXPECT_EQ(lines.m_nPos, lines.GetLength());
    // Line starts are shifted down by the dropped characters, so they stay relative to the kept
    // text.
    EXPECT_EQ(lines.m_lineStarts.front(), 0);
    EXPECT_EQ(lines.m_lineStarts.back(), lines.GetLength());

    lines.Append(L"x\ny\n");
    EXPECT_EQ(lines.m_nDroppedLines, 3);
    EXPECT_EQ(lines.m_nDroppedChars, 24);
    EXPECT_EQ(std::wstring(lines.GetText()).substr(0, 8), L"line 3\r\n");

    lines.Clear();
    EXPECT_STREQ(lines.GetText(), L"");
    EXPECT_EQ(lines.GetLineCount(), 1);
    EXPECT_EQ(lines.m_nDroppedLines + lines.m_nDroppedChars + lines.m_nPos, 0);
}
