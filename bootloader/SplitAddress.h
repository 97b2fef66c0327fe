// Splitting of ':'-separated address texts ("host:port", proxy specifications).
#pragma once

#include <string>
#include <vector>

// Empties parts, then adds every non-empty part of strText between ':'
// separators: a doubled ':' counts as one separator and a leading ':' adds
// no part. Returns the number of parts.
size_t SplitAddress(const std::wstring& strText, std::vector<std::wstring>& parts);
