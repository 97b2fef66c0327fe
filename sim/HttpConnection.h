// One connection to the web interface: reads one request, answers it and
// ends the connection (Connection: close).
#pragma once

#include "sim/HttpRequest.h"
#include "sim/Pollable.h"
#include "sim/UniqueFd.h"
#include "sim/WebInterface.h"

#include <string>

class CHttpConnection : public CPollable {
public:
    CHttpConnection(CUniqueFd fd, CWebInterface& web);

    int Fd() const override { return m_fd.Get(); }
    short Events() const override;
    void OnReady(short nRevents) override;
    std::optional<Clock::time_point> Deadline() const override { return m_tGiveUp; }
    void OnDeadline(Clock::time_point tNow) override;
    bool Finished() const override { return !m_fd.Valid(); }

private:
    void ReadRequest();
    void Flush();

    CUniqueFd m_fd;
    CWebInterface& m_web;
    std::string m_strPeer;
    CHttpRequestParser m_parser;
    std::string m_strOut;
    bool m_bContinueSent = false;
    bool m_bAnswered = false; // no more requests are read, only drained
    bool m_bShutDown = false; // the answer is out, the sending side closed
    Clock::time_point m_tGiveUp;
};
