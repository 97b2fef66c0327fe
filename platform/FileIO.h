// Plain descriptor I/O helpers.
#pragma once

#include "Types.h"

// Writes all dwLength bytes to fd, blocking as needed. A reader that has gone
// gives false with ERROR_BROKEN_PIPE instead of a SIGPIPE to the process;
// other failures give false with the errno mapped to its Win32 number.
bool WriteAllNoSignal(int fd, const BYTE* pBuffer, DWORD dwLength);
