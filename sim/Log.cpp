/*
 * Formats each log line into a fixed buffer and writes it with its newline to stderr. LogVerbose
 * drops everything unless g_bVerbose is set.
 */
#include "sim/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

bool g_bVerbose = false;

namespace {

void LogLine(const char* pszFormat, va_list args) {
    // One write per line keeps lines whole when stderr is shared.
    char szLine[512];
    // One byte is held back for the newline. Longer text is cut to 510 characters and the newline
    // goes at index 510, which makes 511 bytes in all.
    const int n = std::vsnprintf(szLine, sizeof szLine - 1, pszFormat, args);
    std::size_t nLength =
        n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof szLine - 2);
    szLine[nLength++] = '\n';
    std::fwrite(szLine, 1, nLength, stderr);
}

} // namespace

void LogEvent(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    LogLine(pszFormat, args);
    va_end(args);
}

void LogVerbose(const char* pszFormat, ...) {
    if (!g_bVerbose)
        return;
    va_list args;
    va_start(args, pszFormat);
    LogLine(pszFormat, args);
    va_end(args);
}
