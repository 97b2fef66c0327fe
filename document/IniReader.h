// Reads the INI text that QSettings' IniFormat writes, without Qt, so that
// reading the settings needs no Qt library at start-up.
//
// Lines are "[Group]" or "key=value"; a line that begins with ';' is a
// comment, and an unquoted ';' ends a line. A backslash before a line break
// continues the line. Values follow QSettings' rules: "..." quotes (keeping
// blanks at either end), backslash escapes (\a \b \f \n \r \t \v \" \' \?
// \\, octal \0.., \xhhhh; others drop the backslash), unquoted blanks at
// either end dropped, an unquoted comma separating list items, and "@@" for a
// text starting with '@'. The text is UTF-8.
#pragma once

#include <map>
#include <string>
#include <string_view>

// One group's values by key, each as the text QSettings gives back for it
// (list items joined with ','; a list with an item QSettings does not take
// as text, "@x" without a second '@', reads as an empty text). A key given
// more than once keeps its last value; a value QSettings reads as invalid
// ("@Invalid()") is left out.
std::map<std::string, std::wstring> ReadIniGroup(std::string_view strText,
                                                 std::string_view strGroup);
