// The frames of the board's resident boot loader: five blocking operations
// over an already opened port, strictly one request after the other reply.
//
// Every request and reply starts with BL_SYNC and a code; multi-byte fields
// are little-endian. Each operation returns true on success and leaves its
// reason in the calling thread's last error (Win32 numbering):
//   board status 0          -> 0 (ERROR_SUCCESS)
//   board status -1         -> ERROR_MAPPED_ALIGNMENT (1132)
//   board status -2         -> ERROR_INVALID_ADDRESS (487)
//   board status -3         -> ERROR_BAD_COMMAND (22)
//   board status -4         -> ERROR_BUSY (170)
//   any other board status  -> ERROR_INVALID_DATA (13)
//   reply not starting 0x55 -> ERROR_INVALID_DATA (13)
//   reply code not allowed  -> ERROR_INVALID_PARAMETER (87)
//   status reply where data was asked for -> ERROR_INVALID_DATA (13)
//   read reply echoing another address, user-ID reply naming another
//   address                 -> ERROR_INVALID_DATA (13)
//   user-ID reply longer than the caller's buffer -> ERROR_INSUFFICIENT_BUFFER (122)
//   port write or read failure, time-out -> the port's code (ERROR_TIMEOUT 1460)
// Nothing is retried; the port is neither opened nor closed here.
#pragma once

#include "platform/Types.h"

#include <cstdint>

class CPortIO_All;

enum : BYTE {
    BL_SYNC = 0x55,
    BL_ERASE = 0,  // request: erase the page at the address
    BL_WRITE = 1,  // request: write a row; also the reply code of BL_READ data
    BL_READ = 2,   // request: read a row
    BL_STATUS = 3, // reply: signed 32-bit status
    BL_RUN = 4,    // request: start the application
    BL_GETID = 5,  // request: read the user-ID configuration word
    BL_IDDATA = 6, // reply to BL_GETID: user-ID data follow
};

constexpr DWORD BL_ROW_SIZE = 512;   // one write or read frame
constexpr DWORD BL_PAGE_SIZE = 4096; // one erase
constexpr DWORD BL_USERID_ADDRESS = 0x1FC02FF0;

// Reply time-outs in milliseconds (each bounds one wait for more bytes).
constexpr DWORD BL_STATUS_TIMEOUT = 2000; // erase and write status replies
constexpr DWORD BL_HEADER_TIMEOUT = 4000; // header of a read or user-ID reply
constexpr DWORD BL_DATA_TIMEOUT = 2000;   // data bytes behind that header
constexpr DWORD BL_RUN_PAUSE = 100;       // pause after the run request

// The link a job hands to every frame operation; owned by the job thread.
struct _BOOTLINK {
    CPortIO_All* port = nullptr; // opened port; not owned
    std::int32_t lastStatus = 0; // status of the latest status reply
};

bool BootErase(_BOOTLINK& link, DWORD dwAddress);
// pData: BL_ROW_SIZE bytes.
bool BootWrite(_BOOTLINK& link, DWORD dwAddress, const BYTE* pData);
// pData receives BL_ROW_SIZE bytes.
bool BootRead(_BOOTLINK& link, DWORD dwAddress, BYTE* pData);
// Sends the run request and pauses BL_RUN_PAUSE ms; the result is the write's.
bool BootRun(_BOOTLINK& link);
// wLength: the capacity of pBuffer on entry, the count the board sent on
// success. Fails without reading the data when the board announces more.
bool BootGetUserId(_BOOTLINK& link, BYTE* pBuffer, WORD& wLength);
