// One byte-stream link to the host (an accepted TCP connection or the pty's
// master side): cuts the incoming bytes into frames, lets the boot loader
// answer each as soon as it is complete and writes the replies in order,
// each held until the paced line would have carried it when a rate is set.
#pragma once

#include "sim/BootLoader.h"
#include "sim/FrameParser.h"
#include "sim/LinePacer.h"
#include "sim/Pollable.h"
#include "sim/UniqueFd.h"

#include <deque>
#include <string>
#include <vector>

class CStreamLink : public CPollable {
public:
    CStreamLink(CUniqueFd fd, std::string strName, CBootLoader& bootLoader,
                unsigned nBytesPerSecond);

    int Fd() const override { return m_fd.Get(); }
    short Events() const override;
    void OnReady(short nRevents) override;
    std::optional<Clock::time_point> Deadline() const override;
    void OnDeadline(Clock::time_point tNow) override;
    bool Finished() const override { return !m_fd.Valid(); }

protected:
    // Called once when the link ends, whoever ended it.
    virtual void OnClosed() {}
    // True once the host has taken every byte written so far; a link is
    // dropped only then, so the last reply is not lost with it.
    virtual bool Delivered() { return true; }
    const std::string& Name() const { return m_strName; }

private:
    struct _PENDING {
        Clock::time_point tDue;
        std::vector<BYTE> vecBytes;
        bool bHangUp = false;
    };

    void ReadInput();
    void Release(Clock::time_point tNow);
    void Flush();
    void Close(const char* pszWhy);

    CUniqueFd m_fd;
    std::string m_strName;
    CBootLoader& m_bootLoader;
    CFrameParser m_parser;
    CLinePacer m_pacer;
    std::deque<_PENDING> m_dequeReplies; // answered, waiting for their last byte's departure
    bool m_bDeaf = false;                // a frame asked to drop the link: ignore the rest
    std::vector<BYTE> m_vecOut;          // due replies not yet taken by the descriptor
    bool m_bHangUp = false;              // close once m_vecOut is written and delivered
    std::optional<Clock::time_point> m_tDeliveryCheck; // next look whether the host took it all
    Clock::time_point m_tDeliveryLimit;                // drop the link then anyway
};
