/*
 * Handles the simulated boot loader's frames. Handle answers the reset frame apart, counts every
 * other frame, and applies the configured faults by frame and write number. The rest goes to
 * Execute, which carries out the command on CFlash and builds the reply. Addresses, status values
 * and counts travel little-endian. Only the reset reply carries a CRC.
 */
#include "sim/BootLoader.h"

#include "image/Crc16.h"
#include "sim/FrameParser.h"
#include "sim/Log.h"

namespace {

// Lowest byte first: 0x12345678 is appended as 78 56 34 12.
void PutDword(std::vector<BYTE>& vec, DWORD dw) {
    for (int i = 0; i < 4; ++i)
        vec.push_back(static_cast<BYTE>(dw >> (8 * i)));
}

// frame[nOffset] is the lowest byte. The frame must hold nOffset + 4 bytes, which is not checked
// here.
DWORD GetDword(const std::vector<BYTE>& frame, std::size_t nOffset) {
    DWORD dw = 0;
    for (int i = 3; i >= 0; --i)
        dw = (dw << 8) | frame[nOffset + i];
    return dw;
}

// A status reply; to get user ID it is as long as the data header (8 bytes).
std::vector<BYTE> StatusReply(std::int32_t nStatus, std::size_t nLength = 6) {
    // Sync, status code and the 4-byte status make 6 bytes. With nLength 8, two zero bytes follow.
    std::vector<BYTE> reply{BL_SYNC, BL_STATUS};
    PutDword(reply, static_cast<DWORD>(nStatus));
    reply.resize(nLength, 0);
    return reply;
}

const char* CodeName(BYTE bCode) {
    switch (bCode) {
    case BL_ERASE:
        return "erase";
    case BL_WRITE:
        return "write";
    case BL_READ:
        return "read";
    case BL_RUN:
        return "run";
    case BL_GETID:
        return "get-id";
    default:
        return "unknown";
    }
}

} // namespace

void CBootLoader::Reset(const std::string& strSource) {
    LogEvent("reset (%s): the board restarts into its boot loader", strSource.c_str());
}

std::vector<BYTE> CBootLoader::ResetReply(const std::vector<BYTE>& frame,
                                          const std::string& strLink) {
    // Accepted only with a good CRC and the reset request byte 0. The reply
    // carries 1 (done) or 0 (refused) in byte 2, protected the same way.
    const bool bAccepted = Crc16Buffer(frame.data(), frame.size()) == 0 && frame[2] == 0;
    if (bAccepted)
        Reset(strLink);
    else
        LogEvent("%s: reset frame refused (bad CRC or request)", strLink.c_str());
    std::vector<BYTE> reply{BL_SYNC, BL_STATUS, static_cast<BYTE>(bAccepted ? 1 : 0)};
    // The CRC covers the three reply bytes and is appended high byte first.
    const WORD wCrc = Crc16Buffer(reply.data(), reply.size());
    reply.push_back(static_cast<BYTE>(wCrc >> 8));
    reply.push_back(static_cast<BYTE>(wCrc));
    return reply;
}

_FRAMERESULT CBootLoader::Handle(const std::vector<BYTE>& frame, const std::string& strLink) {
    const BYTE bCode = frame[1];
    // Returning before the counters keeps the reset frame out of the frame numbering the faults
    // use.
    if (bCode == BL_STATUS)
        return {ResetReply(frame, strLink), false};

    // Frames are numbered from 1 over the whole run, across all links.
    const unsigned nFrame = ++m_nFrames;
    const DWORD dwAddress = GetDword(frame, 2);
    _FRAMERESULT result;
    // The && means m_nWrites counts only write frames. With nBusyWrite 3, the third write is
    // answered BOOT_BUSY and the flash is left unchanged. The value 0 never matches because the
    // counter is already 1 after its first increment.
    const bool bBusy = bCode == BL_WRITE && ++m_nWrites == m_faults.nBusyWrite;
    // The hang-up fault is independent of the others. A frame that is both lost and the disconnect
    // frame gets no reply, and then the link drops.
    result.bHangUp = nFrame == m_faults.nDisconnect;
    // Losing a frame takes precedence over busy. If the Nth frame is also the busy write, that
    // write is counted, but nothing is done or sent.
    if (nFrame == m_faults.nNoReply) {
        LogEvent("%s: fault: frame %u (%s %08X) lost, no reply", strLink.c_str(), nFrame,
                 CodeName(bCode), dwAddress);
    } else if (bBusy) {
        LogEvent("%s: fault: write %u at %08X answered busy", strLink.c_str(), m_nWrites,
                 dwAddress);
        result.vecReply = StatusReply(BOOT_BUSY);
    } else {
        result.vecReply = Execute(bCode, dwAddress, frame, strLink);
    }
    if (result.bHangUp)
        LogEvent("%s: fault: dropping the link after frame %u", strLink.c_str(), nFrame);
    return result;
}

std::vector<BYTE> CBootLoader::Execute(BYTE bCode, DWORD dwAddress, const std::vector<BYTE>& frame,
                                       const std::string& strLink) {
    std::vector<BYTE> reply;
    EBootStatus status = BOOT_OK;
    switch (bCode) {
    case BL_ERASE:
        status = m_flash.Erase(dwAddress);
        reply = StatusReply(status);
        break;
    case BL_WRITE:
        // The row data follows the 6-byte header, so the frame must carry ROW_SIZE bytes after it.
        status = m_flash.Write(dwAddress, std::span(frame).subspan(6, CFlash::ROW_SIZE));
        reply = StatusReply(status);
        break;
    case BL_READ: {
        // A read is answered with the BL_WRITE code, the address and then the row.
        reply = {BL_SYNC, BL_WRITE};
        PutDword(reply, dwAddress);
        reply.resize(6 + CFlash::ROW_SIZE);
        status = m_flash.Read(dwAddress, std::span(reply).subspan(6));
        if (status != BOOT_OK) {
            reply = StatusReply(status);
        } else if (m_faults.dwCorrupt && *m_faults.dwCorrupt - dwAddress < CFlash::ROW_SIZE) {
            reply[6 + (*m_faults.dwCorrupt - dwAddress)] ^= 0x01;
            LogEvent("%s: fault: byte %08X read back corrupted", strLink.c_str(),
                     *m_faults.dwCorrupt);
        }
        break;
    }
    case BL_RUN:
        // There is no application to start: the board stays in its boot
        // loader, so a later job needs no reset. The run frame has no reply.
        LogEvent("%s: run: the application starts", strLink.c_str());
        // reply stays empty, so nothing is sent.
        break;
    case BL_GETID: {
        if (dwAddress != CFlash::USER_ID_ADDRESS) {
            status = BOOT_OUT_OF_RANGE;
            // This error reply is 8 bytes long, the size of the get-id data header.
            reply = StatusReply(status, 8);
            break;
        }
        // The whole configuration word, or as much of it as the caller can take.
        const WORD wCapacity = static_cast<WORD>(frame[6] | frame[7] << 8);
        // Capped at the 4-byte configuration word. A capacity of 2 returns only the user ID half.
        const WORD wCount = std::min<WORD>(wCapacity, 4);
        BYTE word[CFlash::ROW_SIZE];
        // The row containing USER_ID_ADDRESS is read by masking the address down to its row start.
        m_flash.Read(CFlash::USER_ID_ADDRESS & ~(CFlash::ROW_SIZE - 1), word);
        reply = {BL_SYNC, BL_IDDATA};
        PutDword(reply, dwAddress);
        reply.push_back(static_cast<BYTE>(wCount));
        reply.push_back(static_cast<BYTE>(wCount >> 8));
        // pWord points at the configuration word inside that row.
        const BYTE* pWord = word + (CFlash::USER_ID_ADDRESS % CFlash::ROW_SIZE);
        reply.insert(reply.end(), pWord, pWord + wCount);
        break;
    }
    default:
        status = BOOT_UNKNOWN_COMMAND;
        reply = StatusReply(status);
        break;
    }
    // status stays BOOT_OK for run and for a successful get-id.
    LogVerbose("%s: %s %08X -> %d", strLink.c_str(), CodeName(bCode), dwAddress, status);
    return reply;
}
