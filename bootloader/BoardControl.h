// Bringing the board into its boot loader before a job: a reset over the
// serial line (a CRC-protected 5-byte frame) or over the board's web
// interface (HTTP POST "/reset"), and switching the board's boot server on
// and off (HTTP POST "/config") around a boot-loader update.
//
// Both operations run on the job thread and block it for the whole exchange:
// the serial reply waits up to 2000 ms, an HTTP request up to 30 s, and a
// successful step is followed by the pause the board needs (ends early on a
// stop request). They log through OutPrintf and return true on success.
#pragma once

#include "platform/Types.h"

#include <string>

class CStopSignal;

// Defaults of the pauses, in milliseconds.
constexpr DWORD RESET_WAIT_DEFAULT = 6000;       // after an accepted serial reset
constexpr DWORD HTTP_RESET_WAIT_DEFAULT = 4000;  // after an HTTP reset
constexpr DWORD BOOT_SERVER_WAIT_DEFAULT = 2000; // after a boot-server switch
constexpr DWORD RESET_REPLY_TIMEOUT = 2000;      // serial reset reply

// How the board's web interface is reached and how long the board needs.
// The credentials travel only as HTTP Basic authentication; they never
// appear in a URL, a log line or an error text.
struct _BOARDACCESS {
    std::wstring strUser;
    std::wstring strPassword;
    DWORD dwResetWait = RESET_WAIT_DEFAULT;
    DWORD dwHttpResetWait = HTTP_RESET_WAIT_DEFAULT;
    DWORD dwBootServerWait = BOOT_SERVER_WAIT_DEFAULT;
    CStopSignal* pStop = nullptr; // ends pauses and HTTP transfers early; not owned
};

// The serial reset frame: 55 03 00, then the CRC-16 of those three bytes,
// high byte first.
constexpr BYTE RESET_FRAME[5] = {0x55, 0x03, 0x00, 0xE0, 0x6D};

// True when a 5-byte reset reply is accepted: the CRC-16 over all five bytes
// is 0 and byte 2 is 1.
bool IsResetReplyOk(const BYTE* pReply);

// Whether a port text names a serial port: its first field begins with "COM"
// (any case) or with "/" (a device path).
bool IsSerialPortText(const std::wstring& strPort);

// The host name of the board's web interface for a port text: the host that
// a URL parser finds in "http://<port text>/"; the port number is dropped, so
// requests go to port 80. Empty when the text has none.
std::string BoardHost(const std::wstring& strPort);

// Resets the board named by strPort (serial text or host:port). Logs
// "Post Reset", then "Reset OK" / "Reset timeout" / "Reset error" /
// "Reset error Open Port <port>" (serial), or the reply body / "Post error"
// (HTTP). An HTTP reply with a status of 400 or more (a refused login, for
// one) is logged with its body and "Post error" and fails: the board did not
// do it. Fails without a log line when strPort has no first field.
bool ResetBoard(const std::wstring& strPort, const std::wstring& strProxy,
                const _BOARDACCESS& access);

// Switches the board's boot server on (nOn 1) or off (nOn 0) over HTTP, also
// when strPort names a serial port. Logs "Activating UpdateBootServer" or
// "Disabling UpdateBootServer", then the reply body or "Post error" (also
// for an HTTP status of 400 or more, as ResetBoard).
bool SetBootServer(const std::wstring& strPort, int nOn, const std::wstring& strProxy,
                   const _BOARDACCESS& access);
