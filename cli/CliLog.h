// The log of a command: while a CCliLog lives, OutPrintf writes to stdout,
// each call whole, with "\r\n" written as "\n".
#pragma once

#include "ui/logchannel/ConsoleOut.h"

#include <unistd.h>

class CCliLog {
public:
    CCliLog() { g_pStdOut = &m_out; }
    ~CCliLog() { g_pStdOut = nullptr; }
    CCliLog(const CCliLog&) = delete;
    CCliLog& operator=(const CCliLog&) = delete;

private:
    CConsoleOut m_out{STDOUT_FILENO};
};
