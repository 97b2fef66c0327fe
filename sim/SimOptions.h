// The simulator's command line.
#pragma once

#include "sim/Faults.h"

#include <optional>
#include <string>

struct _SIMOPTIONS {
    std::optional<std::string> strTcp; // ADDR:PORT, port 0 picks a free one
    bool bPty = false;
    std::optional<std::string> strHttp; // ADDR[:PORT], port 80 by default
    std::string strUser = "kelvar";
    std::string strPassword = "kelvar";
    WORD wUserId = 0x1203;
    bool bBootServer = false;
    unsigned nThrottleBps = 0;
    _FAULTS faults;
    std::optional<std::string> strDump;
    std::optional<std::string> strLoad;
    bool bVerbose = false;
};

// Parses argv into options. Returns -1 to go on, or the exit status when the
// program should end at once (0 after --help, 2 after a usage error, with
// the text already printed).
int ParseSimOptions(int argc, char** argv, _SIMOPTIONS& options);
