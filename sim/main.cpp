// quorvel-board-sim: a simulated board for the demo, the tests and anyone
// without hardware. See sim/README.md.
#include "sim/BoardSim.h"
#include "sim/Log.h"
#include "sim/SimOptions.h"
#include "sim/UniqueFd.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>

int main(int argc, char** argv) {
    _SIMOPTIONS options;
    if (const int nExit = ParseSimOptions(argc, argv, options); nExit >= 0)
        return nExit;
    g_bVerbose = options.bVerbose;

    // SIGINT and SIGTERM arrive as a readable descriptor in the event loop,
    // so the loop ends between two frames and the dump sees a settled flash.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    CUniqueFd fdStop(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
    // A host that vanishes mid-reply must not kill the board.
    signal(SIGPIPE, SIG_IGN);
    if (!fdStop.Valid()) {
        std::perror("signalfd");
        return 1;
    }

    CBoardSim sim(options);
    if (!sim.Start())
        return 1;
    return sim.Run(fdStop.Get()) ? 0 : 1;
}
