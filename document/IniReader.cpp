/*
 * Parses QSettings-style INI text in three stages. SplitLines cuts the text into logical lines,
 * honouring quotes, backslash continuations and ';' comments. ReadIniGroup keeps the lines of one
 * group and splits key from value at the first '='. UnescapeValue turns each raw value into the
 * text QSettings would return: it resolves quotes and escapes, trims unquoted blanks and joins
 * list items with ','.
 */
#include "document/IniReader.h"

#include "ui/logchannel/Utf8.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

bool IsWhite(char ch) {
    return IsBlank(ch) || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

std::string_view Trimmed(std::string_view str) {
    while (!str.empty() && IsWhite(str.front()))
        str.remove_prefix(1);
    while (!str.empty() && IsWhite(str.back()))
        str.remove_suffix(1);
    return str;
}

// Gives -1 for a non-hex byte. Callers also compare the result with the base, so an octal run
// stops at '8' or '9'.
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// The logical lines of the text: a backslash takes the next byte with it (a
// line break too), a line break inside quotes belongs to the line, an
// unquoted ';' ends the line, a line starting with ';' is a comment.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t i = 0;
    while (i < text.size()) {
        // Skips the whitespace before each logical line, including the line breaks that ended the
        // previous one.
        while (i < text.size() && IsWhite(text[i]))
            ++i;
        const size_t nStart = i;
        bool bInQuotes = false;
        bool bComment = i < text.size() && text[i] == ';';
        // Inside quotes a line break does not end the line, so a quoted value may span physical
        // lines.
        while (i < text.size() && (bInQuotes || (text[i] != '\n' && text[i] != '\r'))) {
            const char ch = text[i++];
            if (bComment)
                continue;
            // The escaped byte is consumed here, so it can neither toggle quotes nor end the line.
            // For a CR LF or LF CR pair both bytes go, so "a\<CR><LF>b" stays one logical line.
            // The backslash itself stays in the line for UnescapeValue.
            if (ch == '\\' && i < text.size()) {
                const char chNext = text[i++];
                if ((chNext == '\n' || chNext == '\r') && i < text.size() &&
                    (text[i] == '\n' || text[i] == '\r') && text[i] != chNext)
                    ++i;
            } else if (ch == '"') {
                bInQuotes = !bInQuotes;
            } else if (ch == ';' && !bInQuotes) {
                // i is already past the ';', hence the i - 1 that leaves it out.
                lines.push_back(text.substr(nStart, i - 1 - nStart));
                // The rest of the physical line is skipped as comment text. The flag also
                // suppresses the push after the loop, since this line was already stored.
                bComment = true;
            }
        }
        if (!bComment)
            lines.push_back(text.substr(nStart, i - nStart));
    }
    return lines;
}

// Drops blanks from the end of str, back to nLimit at most.
void ChopBlanks(std::wstring& str, size_t nLimit) {
    // nLimit is the length reached by the last escape or closing quote, so blanks produced by
    // escapes survive the trim.
    while (str.size() > nLimit && (str.back() == L' ' || str.back() == L'\t'))
        str.pop_back();
}

// Takes a read value as QSettings does: "@@x" is "@x", "@String(x)" is "x",
// "@Invalid()" is no value.
std::optional<std::wstring> SingleValue(std::wstring str) {
    if (str.starts_with(L"@@"))
        return str.substr(1);
    // A text holding a NUL character.
    if (str.starts_with(L"@String(") && str.ends_with(L')'))
        return str.substr(8, str.size() - 9);
    if (str == L"@Invalid()")
        return std::nullopt;
    return str;
}

std::optional<std::wstring> UnescapeValue(std::string_view str) {
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                           {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                           {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    std::vector<std::wstring> items;
    std::wstring strItem;
    bool bList = false;
    bool bChop = true; // a backslash that ends the text keeps the blanks before it
    bool bInQuotes = false;
    bool bQuoted = false;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < str.size() && IsBlank(str[i]))
            ++i;
    };
    skipBlanks();
    // Worked case: for the raw value " x\t  ", the leading blank is skipped, the escape makes the
    // item "x<TAB>" and sets the limit to 2, and the plain blanks follow. The final trim stops at
    // 2, giving "x<TAB>".
    size_t nChopLimit = 0;
    while (i < str.size()) {
        const char ch = str[i];
        if (ch == '\\') {
            if (++i >= str.size()) {
                bChop = false;
                break;
            }
            const char chEsc = str[i++];
            bool bNamed = false;
            for (const auto& esc : kEscapes) {
                if (chEsc == esc[0]) {
                    strItem.push_back(static_cast<wchar_t>(esc[1]));
                    bNamed = true;
                    break;
                }
            }
            if (!bNamed) {
                // A numeric escape is one UTF-16 code unit.
                const bool bHex = chEsc == 'x' && i < str.size() && HexDigit(str[i]) >= 0;
                if (bHex || (chEsc >= '0' && chEsc <= '7')) {
                    const int nBase = bHex ? 16 : 8;
                    uint16_t nValue = bHex ? 0 : static_cast<uint16_t>(chEsc - '0');
                    // Octal starts from chEsc as its first digit and hex from 0. The digits have
                    // no count limit, and only the low 16 bits are kept. "\101" gives 1, then 8,
                    // then 65 ('A'); "\x41" gives 0x41.
                    while (i < str.size() && HexDigit(str[i]) >= 0 && HexDigit(str[i]) < nBase)
                        nValue = static_cast<uint16_t>(nValue * nBase + HexDigit(str[i++]));
                    strItem.push_back(static_cast<wchar_t>(nValue));
                } else if ((chEsc == '\n' || chEsc == '\r') && i < str.size() &&
                           (str[i] == '\n' || str[i] == '\r') && str[i] != chEsc) {
                    ++i;
                }
            }
            nChopLimit = strItem.size();
        } else if (ch == '"') {
            ++i;
            // Once an item has a quote, its trailing blanks are never trimmed, either at a comma
            // or at the end.
            bQuoted = true;
            bInQuotes = !bInQuotes;
            if (!bInQuotes) {
                // Blanks after a closing quote are dropped. Whatever plain text follows is
                // appended to the same item.
                skipBlanks();
                nChopLimit = strItem.size();
            }
        } else if (ch == ',' && !bInQuotes) {
            if (!bQuoted)
                ChopBlanks(strItem, nChopLimit);
            bList = true;
            items.push_back(std::move(strItem));
            strItem.clear();
            bQuoted = false;
            ++i;
            skipBlanks();
            nChopLimit = 0;
        } else {
            // A plain run ends only at a backslash, quote or comma. Inside quotes the comma branch
            // is skipped, so the comma lands here as text. Each run is decoded from UTF-8 on its
            // own, which is safe because every stop byte is ASCII.
            size_t j = i + 1;
            while (j < str.size() && str[j] != '\\' && str[j] != '"' && str[j] != ',')
                ++j;
            strItem += FromUtf8(str.substr(i, j - i));
            i = j;
        }
    }
    if (!bQuoted && bChop)
        ChopBlanks(strItem, nChopLimit);
    if (!bList)
        return SingleValue(std::move(strItem));

    // Worked case: a, "b c" ,@@d gives the items "a", "b c" and "@@d". Joining them yields "a,b
    // c,@d".
    items.push_back(std::move(strItem));
    std::wstring strJoined;
    for (size_t n = 0; n < items.size(); ++n) {
        // An item that is not text ('@' without a second '@') turns the list
        // into one that reads back as no text at all.
        if (items[n].starts_with(L'@') && !items[n].starts_with(L"@@"))
            return std::wstring();
        if (n > 0)
            strJoined += L',';
        strJoined += items[n].starts_with(L'@') ? items[n].substr(1) : items[n];
    }
    return strJoined;
}

} // namespace

std::map<std::string, std::wstring> ReadIniGroup(std::string_view strText,
                                                 std::string_view strGroup) {
    // A UTF-8 byte-order mark is skipped so it does not become part of the first line.
    if (strText.starts_with("\xEF\xBB\xBF"))
        strText.remove_prefix(3);
    std::map<std::string, std::wstring> values;
    bool bInGroup = false;
    for (std::string_view line : SplitLines(strText)) {
        if (line.starts_with('[')) {
            const size_t nEnd = line.find(']');
            // The group name is the trimmed text between '[' and the first ']', or the rest of the
            // line when there is no ']'. For "[ Settings ]", substr(1, 10) is " Settings ", which
            // trims to "Settings". A non-matching header ends the group. Repeated sections of the
            // same group merge.
            bInGroup = Trimmed(line.substr(1, nEnd == std::string_view::npos ? nEnd : nEnd - 1)) ==
                       strGroup;
            continue;
        }
        // The key ends at the first '=', so a key cannot hold '=' but a value can.
        const size_t nEquals = line.find('=');
        if (!bInGroup || nEquals == std::string_view::npos)
            continue;
        const std::string strKey(Trimmed(line.substr(0, nEquals)));
        std::optional<std::wstring> value = UnescapeValue(line.substr(nEquals + 1));
        // A later line with the same key overwrites the earlier one. An invalid value removes any
        // earlier one.
        if (value)
            values[strKey] = std::move(*value);
        else
            values.erase(strKey);
    }
    return values;
}
