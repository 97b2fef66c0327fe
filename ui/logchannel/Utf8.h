// Wide text to and from the UTF-8 that files, terminals and Linux paths use.
//
// Bytes that are not valid UTF-8 decode to U+DC80..U+DCFF and encode back to
// the same bytes, so any file name survives the round trip.
#pragma once

#include <string>
#include <string_view>

std::string ToUtf8(std::wstring_view strText);
std::wstring FromUtf8(std::string_view strText);
