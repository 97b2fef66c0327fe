// The serial side of the board: a pseudo-terminal whose slave path the host
// opens as its serial port. The simulator keeps a slave descriptor of its own
// open, so the host may close and reopen the port (as a reset and the job
// that follows it do) without the master seeing a hang-up.
#pragma once

#include "sim/StreamLink.h"

#include <memory>
#include <string>

class CPtyLink : public CStreamLink {
public:
    // Opens a new pseudo-terminal; null on failure, with the reason in strError.
    static std::unique_ptr<CPtyLink> Open(CBootLoader& bootLoader, unsigned nBytesPerSecond,
                                          std::string& strError);

    const std::string& SlavePath() const { return m_strSlavePath; }

private:
    CPtyLink(CUniqueFd master, CUniqueFd slave, std::string strSlavePath, CBootLoader& bootLoader,
             unsigned nBytesPerSecond);
    void OnClosed() override;
    bool Delivered() override;

    CUniqueFd m_slave;
    std::string m_strSlavePath;
    std::optional<Clock::time_point> m_tFirstAsked;
};
