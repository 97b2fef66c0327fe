/*
 * Wires the simulated board together. One CFlash is shared by the boot loader and the web
 * interface. Start loads an image and opens each endpoint the options ask for, registering every
 * listener or link with the event loop. Run serves until the stop descriptor fires and then dumps
 * the flash. Start is meant to come before Run.
 */
#include "sim/BoardSim.h"

#include "sim/FlashFile.h"
#include "sim/HttpConnection.h"
#include "sim/Listener.h"
#include "sim/Log.h"
#include "sim/PtyLink.h"
#include "sim/Socket.h"
#include "sim/StreamLink.h"

#include <cstdio>

// m_flash is declared before m_bootLoader and m_web, so it is built before they take references to
// it. m_options is only a reference, so the caller's _SIMOPTIONS must outlive the board.
CBoardSim::CBoardSim(const _SIMOPTIONS& options)
    : m_options(options), m_flash(options.wUserId), m_bootLoader(m_flash, options.faults),
      m_web(m_flash, m_bootLoader, options.strUser, options.strPassword) {
    m_flash.SetBootServer(options.bBootServer);
}

bool CBoardSim::Start() {
    // The image goes into the flash before any endpoint opens, so the first host request already
    // sees it.
    if (m_options.strLoad) {
        std::string strError;
        if (!LoadFlash(m_flash, *m_options.strLoad, strError)) {
            LogEvent("cannot load %s: %s", m_options.strLoad->c_str(), strError.c_str());
            return false;
        }
    }
    // Endpoints open in the order tcp, pty, http, and the first failure stops the rest.
    if ((m_options.strTcp && !StartTcp()) || (m_options.bPty && !StartPty()) ||
        (m_options.strHttp && !StartHttp()))
        return false;
    // Flushed so a process reading stdout through a pipe gets the endpoint lines at once.
    std::fflush(stdout);
    return true;
}

bool CBoardSim::StartTcp() {
    // No default port is given, so the --tcp text must name one.
    const auto addr = ParseEndpoint(*m_options.strTcp);
    if (!addr) {
        LogEvent("--tcp: not an address with port: %s", m_options.strTcp->c_str());
        return false;
    }
    std::string strError;
    CUniqueFd fd = ListenOn(*addr, strError);
    if (!fd.Valid()) {
        LogEvent("--tcp %s: %s", m_options.strTcp->c_str(), strError.c_str());
        return false;
    }
    // The address is printed from the listening descriptor, not from the option text.
    std::printf("tcp %s\n", EndpointText(fd.Get()).c_str());
    m_loop.Add(std::make_unique<CListener>(std::move(fd), [this](CUniqueFd client) {
        // Each accepted client gets its own link, named after its peer for the log. Adding from
        // inside the callback is allowed by CEventLoop.
        const std::string strName = "tcp " + EndpointText(client.Get(), true);
        m_loop.Add(std::make_unique<CStreamLink>(std::move(client), strName, m_bootLoader,
                                                 m_options.nThrottleBps));
    }));
    return true;
}

bool CBoardSim::StartPty() {
    std::string strError;
    auto pPty = CPtyLink::Open(m_bootLoader, m_options.nThrottleBps, strError);
    if (!pPty) {
        LogEvent("--pty: %s", strError.c_str());
        return false;
    }
    std::printf("pty %s\n", pPty->SlavePath().c_str());
    m_loop.Add(std::move(pPty));
    return true;
}

bool CBoardSim::StartHttp() {
    // Port 80 applies when the --http text names none.
    const auto addr = ParseEndpoint(*m_options.strHttp, 80);
    if (!addr) {
        LogEvent("--http: not an address: %s", m_options.strHttp->c_str());
        return false;
    }
    std::string strError;
    CUniqueFd fd = ListenOn(*addr, strError);
    if (!fd.Valid()) {
        LogEvent("--http %s: %s", m_options.strHttp->c_str(), strError.c_str());
        return false;
    }
    std::printf("http %s\n", EndpointText(fd.Get()).c_str());
    m_loop.Add(std::make_unique<CListener>(std::move(fd), [this](CUniqueFd client) {
        m_loop.Add(std::make_unique<CHttpConnection>(std::move(client), m_web));
    }));
    return true;
}

bool CBoardSim::Run(int fdStop) {
    // The dump is still written after a loop failure, so the flash contents are kept either way.
    bool bOk = m_loop.Run(fdStop);
    if (!bOk)
        LogEvent("event loop failed");
    LogVerbose("stopping");
    if (m_options.strDump) {
        std::string strError;
        if (!DumpFlash(m_flash, *m_options.strDump, strError)) {
            LogEvent("cannot write %s: %s", m_options.strDump->c_str(), strError.c_str());
            bOk = false;
        }
    }
    return bOk;
}
