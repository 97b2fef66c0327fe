// Diagnostics on stderr. Frame traffic only with --verbose; events that
// change the board (resets, boot-server switches, injected faults) always.
#pragma once

extern bool g_bVerbose;

void LogEvent(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void LogVerbose(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
