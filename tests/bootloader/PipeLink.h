// A boot link over a socket pair: the engine's side is a real pipe port, the
// test plays the board on the other end. Replies are queued before the
// operation runs (the socket buffer holds them), and the request bytes the
// engine sent are read afterwards, so no peer thread is needed.
#pragma once

#include "bootloader/BootFrames.h"
#include "portio/PortIO_All.h"

#include <vector>

class CPipeLink {
public:
    CPipeLink();
    ~CPipeLink();

    _BOOTLINK& Link() { return m_link; }
    CPortIO_All& Port() { return m_port; }

    // Queues bytes the board "sends".
    void Reply(const std::vector<BYTE>& bytes);
    // A status reply 55 03 <s32>.
    void Status(std::int32_t nStatus);
    // Everything the engine has written so far (waits for none).
    std::vector<BYTE> Sent();
    // Ends the board's side: further reads of the engine fail.
    void Hangup();

private:
    int m_fdBoard = -1;
    int m_fdEngine = -1;
    CPortIO_All m_port;
    _BOOTLINK m_link;
};
