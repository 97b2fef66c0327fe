// One participant of the event loop: a descriptor to watch and, optionally,
// a point in time at which it wants to run (pacing, idle time-outs).
#pragma once

#include "sim/LinePacer.h"

#include <optional>

class CPollable {
public:
    virtual ~CPollable() = default;

    virtual int Fd() const = 0;
    // POLLIN and/or POLLOUT as wanted now; 0 watches for errors only.
    virtual short Events() const = 0;
    virtual void OnReady(short nRevents) = 0;

    virtual std::optional<Clock::time_point> Deadline() const { return std::nullopt; }
    virtual void OnDeadline(Clock::time_point /*tNow*/) {}

    // True once the participant is done; the loop then destroys it.
    virtual bool Finished() const { return false; }
};
