// The Linux side of a serial line: opening a tty device for our sole use and
// setting its line from the serial port's properties (termios2, so any rate
// the driver takes works, not only the classic table).
//
// Every call works on a file descriptor the caller owns. Failures return
// false (or -1) and set the thread's last error in Win32 numbering.
#pragma once

#include "platform/Types.h"

#include <string>

// Line settings in the codes of the serial port's properties.
struct _SERIALLINE {
    int nBaud = 9600;  // bits per second, above 0
    int nByteSize = 8; // 5 to 8
    int nParity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int nStop = 0;     // 0 one, 1 one and a half (not on Linux), 2 two
};

// The device path for a "ComName": "COMn" is /dev/ttyS(n-1); a name beginning
// with '/' is a path used as it stands; any other name is looked up in /dev.
std::string SerialDevicePath(const std::wstring& strComName);

// Opens the device non-blocking and close-on-exec, without making it our
// controlling terminal, and claims it exclusively (TIOCEXCL for other openers,
// plus an advisory lock so a second opener running as root is refused too).
// Returns the descriptor, or -1 with the last error: ERROR_FILE_NOT_FOUND for
// a missing device, ERROR_BUSY when another opener holds it, ERROR_ACCESS_DENIED
// without permission, ERROR_INVALID_FUNCTION for a file that is not a tty.
int OpenSerialDevice(const std::string& strPath);

// Puts the line into raw mode with the given settings: no flow control of any
// kind, receiver on, modem control lines ignored. Fails with
// ERROR_INVALID_PARAMETER (and a detailed message, see SerialLineProblem) for
// settings Linux cannot carry out, or with the driver's error.
bool ConfigureSerialLine(int fd, const _SERIALLINE& line);

// Changes only the parity of an open line; the other settings stay.
bool SetSerialParity(int fd, int nParity);

// Raises (bOn) or drops DTR and RTS. Devices without modem lines (a pty)
// ignore it.
void SetSerialModemLines(int fd, bool bOn);

// Discards what waits in both driver buffers.
void FlushSerialBuffers(int fd);

// Bytes waiting in the input queue, or -1 with the last error.
int SerialInputQueue(int fd);

// Sum of the framing, parity and overrun errors the driver has counted since
// it was loaded. false when the driver keeps no such counters (a pty).
bool ReadSerialErrorCount(int fd, DWORD& dwCount);

// Why the last ConfigureSerialLine on this thread refused its settings, in
// words for the user; empty when it did not refuse them.
const std::wstring& SerialLineProblem();
