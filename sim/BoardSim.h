// The simulated board: its flash, its boot loader and the endpoints through
// which the host reaches them, all served by one event loop.
#pragma once

#include "sim/BootLoader.h"
#include "sim/EventLoop.h"
#include "sim/Flash.h"
#include "sim/SimOptions.h"
#include "sim/WebInterface.h"

#include <string>

class CBoardSim {
public:
    explicit CBoardSim(const _SIMOPTIONS& options);

    // Loads the flash and opens the endpoints, printing one line per endpoint
    // on stdout. False with the reason on stderr.
    bool Start();

    // Serves the host until fdStop (a signalfd) becomes readable, then writes
    // the dump when one was asked for. False when either failed.
    bool Run(int fdStop);

private:
    bool StartTcp();
    bool StartPty();
    bool StartHttp();

    const _SIMOPTIONS& m_options;
    CFlash m_flash;
    CBootLoader m_bootLoader;
    CWebInterface m_web;
    CEventLoop m_loop;
};
