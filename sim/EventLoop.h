// A single-threaded poll loop: every link, listener and the signal descriptor
// are served from one thread, so the board's state needs no locks.
#pragma once

#include "sim/Pollable.h"

#include <memory>
#include <vector>

class CEventLoop {
public:
    // May be called from within a callback of the loop.
    void Add(std::unique_ptr<CPollable> pItem) { m_vecAdded.push_back(std::move(pItem)); }

    // Serves the participants until fdStop becomes readable (a signalfd).
    // Returns false when ppoll fails.
    bool Run(int fdStop);

private:
    void DropFinished();

    std::vector<std::unique_ptr<CPollable>> m_vecItems;
    std::vector<std::unique_ptr<CPollable>> m_vecAdded;
};
