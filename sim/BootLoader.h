// The board's resident boot loader: carries out one request frame on the
// flash and builds the reply the host expects.
#pragma once

#include "sim/Faults.h"
#include "sim/Flash.h"

#include <string>
#include <vector>

struct _FRAMERESULT {
    std::vector<BYTE> vecReply; // empty: nothing is sent back
    bool bHangUp = false;       // drop the link once the reply is out
};

class CBootLoader {
public:
    CBootLoader(CFlash& flash, const _FAULTS& faults) : m_flash(flash), m_faults(faults) {}

    // frame is one whole frame as CFrameParser cut it; strLink names the
    // link for the log.
    _FRAMERESULT Handle(const std::vector<BYTE>& frame, const std::string& strLink);

    // A reset from any source (serial frame, web interface) restarts the
    // board into its boot loader.
    void Reset(const std::string& strSource);

private:
    std::vector<BYTE> ResetReply(const std::vector<BYTE>& frame, const std::string& strLink);
    std::vector<BYTE> Execute(BYTE bCode, DWORD dwAddress, const std::vector<BYTE>& frame,
                              const std::string& strLink);

    CFlash& m_flash;
    _FAULTS m_faults;
    unsigned m_nFrames = 0;
    unsigned m_nWrites = 0;
};
