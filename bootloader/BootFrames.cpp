/*
 * Encodes boot-loader requests and checks their replies over the link's port. Every frame starts
 * with BL_SYNC and a command byte, followed by a 32-bit little-endian address. Each reply header
 * goes through CheckReply, which either stores a status in link.lastStatus and maps it to the
 * thread's last error, or accepts the one data code the request allows. Erase and write expect
 * only a status. Read and user-id expect a data header naming the requested address, followed by
 * the payload. Each rejection in this code sets a last-error value before returning false.
 */
#include "bootloader/BootFrames.h"

#include "platform/LastError.h"
#include "portio/PortIO_All.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

void PutU32(BYTE* p, DWORD dwValue) {
    // Little-endian: 0x1D000000 is stored as 00 00 00 1D.
    p[0] = static_cast<BYTE>(dwValue);
    p[1] = static_cast<BYTE>(dwValue >> 8);
    p[2] = static_cast<BYTE>(dwValue >> 16);
    p[3] = static_cast<BYTE>(dwValue >> 24);
}

DWORD GetU32(const BYTE* p) {
    // The inverse of PutU32: bytes 00 00 00 1D give 0x1D000000.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
           static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
}

// Maps a board status to the thread's last error; true only for status 0.
bool MapStatus(std::int32_t nStatus) {
    // Any status other than 0 and -1 to -4 maps to ERROR_INVALID_DATA.
    switch (nStatus) {
    case 0:
        SetLastError(ERROR_SUCCESS);
        return true;
    case -1:
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return false;
    case -2:
        SetLastError(ERROR_INVALID_ADDRESS);
        return false;
    case -3:
        SetLastError(ERROR_BAD_COMMAND);
        return false;
    case -4:
        SetLastError(ERROR_BUSY);
        return false;
    default:
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
}

// Failed means a bad header or a nonzero status, Status means status 0, and Data means the
// expected data code arrived.
enum class EReply { Failed, Status, Data };

// The check every reply header goes through. A status reply ends the
// operation (Status: the status decided and was 0); bDataCode is the data
// code the request allows, or 0 when only a status reply is valid.
EReply CheckReply(_BOOTLINK& link, const BYTE* pHeader, BYTE bDataCode) {
    if (pHeader[0] != BL_SYNC) {
        SetLastError(ERROR_INVALID_DATA);
        return EReply::Failed;
    }
    if (pHeader[1] == BL_STATUS) {
        // The status is read as signed: bytes FF FF FF FF give -1, which maps to
        // ERROR_MAPPED_ALIGNMENT.
        link.lastStatus = static_cast<std::int32_t>(GetU32(pHeader + 2));
        return MapStatus(link.lastStatus) ? EReply::Status : EReply::Failed;
    }
    // A bDataCode of 0 turns off data acceptance, so only a status reply can pass.
    if (bDataCode != 0 && pHeader[1] == bDataCode)
        return EReply::Data;
    // The sync byte was correct but the code was neither a status nor the allowed data code.
    SetLastError(ERROR_INVALID_PARAMETER);
    return EReply::Failed;
}

bool SendRequest(_BOOTLINK& link, const BYTE* pFrame, DWORD dwLength) {
    return link.port->Write(pFrame, dwLength) != FALSE;
}

// Erase and write: a request answered by one 6-byte status reply.
bool StatusExchange(_BOOTLINK& link, const BYTE* pFrame, DWORD dwLength) {
    if (!SendRequest(link, pFrame, dwLength))
        return false;
    BYTE header[6];
    if (!link.port->ReadBlock(header, sizeof header, BL_STATUS_TIMEOUT))
        return false;
    return CheckReply(link, header, 0) == EReply::Status;
}

// A status reply of 0 where data was asked for carries no data.
bool DataExpected(EReply reply) {
    // MapStatus set ERROR_SUCCESS for status 0, so this replaces it with a real error when data
    // was required.
    if (reply == EReply::Status)
        SetLastError(ERROR_INVALID_DATA);
    return reply == EReply::Data;
}

} // namespace

bool BootErase(_BOOTLINK& link, DWORD dwAddress) {
    BYTE frame[6] = {BL_SYNC, BL_ERASE};
    PutU32(frame + 2, dwAddress);
    return StatusExchange(link, frame, sizeof frame);
}

bool BootWrite(_BOOTLINK& link, DWORD dwAddress, const BYTE* pData) {
    // The frame is the 6-byte header plus one row, so pData must hold BL_ROW_SIZE bytes.
    BYTE frame[6 + BL_ROW_SIZE] = {BL_SYNC, BL_WRITE};
    PutU32(frame + 2, dwAddress);
    std::memcpy(frame + 6, pData, BL_ROW_SIZE);
    return StatusExchange(link, frame, sizeof frame);
}

bool BootRead(_BOOTLINK& link, DWORD dwAddress, BYTE* pData) {
    BYTE frame[6] = {BL_SYNC, BL_READ};
    PutU32(frame + 2, dwAddress);
    if (!SendRequest(link, frame, sizeof frame))
        return false;
    BYTE header[6];
    if (!link.port->ReadBlock(header, sizeof header, BL_HEADER_TIMEOUT))
        return false;
    // Read replies carry BL_WRITE as their data code.
    if (!DataExpected(CheckReply(link, header, BL_WRITE)))
        return false;
    // A header for another address is rejected, and its payload is not read.
    if (GetU32(header + 2) != dwAddress) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return link.port->ReadBlock(pData, BL_ROW_SIZE, BL_DATA_TIMEOUT) != FALSE;
}

bool BootRun(_BOOTLINK& link) {
    BYTE frame[6] = {BL_SYNC, BL_RUN};
    bool bSent = SendRequest(link, frame, sizeof frame);
    // The last error is saved around the pause, so the caller sees the send's result and not
    // anything set during the sleep.
    DWORD dwError = GetLastError();
    // No reply is read; this pause is the only wait after the run request.
    std::this_thread::sleep_for(std::chrono::milliseconds(BL_RUN_PAUSE));
    SetLastError(dwError);
    return bSent;
}

bool BootGetUserId(_BOOTLINK& link, BYTE* pBuffer, WORD& wLength) {
    BYTE frame[8] = {BL_SYNC, BL_GETID};
    PutU32(frame + 2, BL_USERID_ADDRESS);
    // On input, wLength is the buffer capacity, sent little-endian in bytes 6–7; on success it
    // becomes the count received.
    frame[6] = static_cast<BYTE>(wLength);
    frame[7] = static_cast<BYTE>(wLength >> 8);
    if (!SendRequest(link, frame, sizeof frame))
        return false;
    BYTE header[8];
    if (!link.port->ReadBlock(header, sizeof header, BL_HEADER_TIMEOUT))
        return false;
    if (!DataExpected(CheckReply(link, header, BL_IDDATA)))
        return false;
    if (GetU32(header + 2) != BL_USERID_ADDRESS) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    WORD wCount = static_cast<WORD>(header[6] | header[7] << 8);
    // If the board reports more bytes than the buffer holds, the call fails before reading them
    // and wLength is left unchanged.
    if (wCount > wLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    // A count of 0 skips the read and sets wLength to 0.
    if (wCount > 0 && !link.port->ReadBlock(pBuffer, wCount, BL_DATA_TIMEOUT))
        return false;
    wLength = wCount;
    return true;
}
