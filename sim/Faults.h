// Faults the simulated board injects on request. Frame numbers count the
// boot-loader frames of the whole run from 1, over all links; the serial reset
// frame is not counted. 0 (or no address) leaves a fault off.
#pragma once

#include "platform/Types.h"

#include <optional>

struct _FAULTS {
    unsigned nBusyWrite = 0;  // the Nth write frame gets the busy status and is not carried out
    unsigned nNoReply = 0;    // the Nth frame is lost: not carried out, no reply
    unsigned nDisconnect = 0; // the link is dropped after the reply to the Nth frame
    std::optional<DWORD> dwCorrupt; // this byte reads back with its lowest bit flipped
};
