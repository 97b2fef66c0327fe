// Per-thread last-error code in Win32 numbering.
//
// Operations that fail return false (or a count) and leave the reason here,
// as Win32 does. The numbers are the ones a user of this tool may know from
// other tools and documentation; ErrorMessage() gives our own text for each.
#pragma once

#include "Types.h"

#include <string>

// Win32 error numbers this system produces.
enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_DATA = 13,
    ERROR_OUTOFMEMORY = 14,
    ERROR_WRITE_FAULT = 29,
    ERROR_READ_FAULT = 30,
    ERROR_GEN_FAILURE = 31,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_HANDLE_EOF = 38,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_BAD_NETPATH = 53,
    ERROR_DEV_NOT_EXIST = 55,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BROKEN_PIPE = 109,
    ERROR_BUFFER_OVERFLOW = 111,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_BUSY = 170,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_NO_DATA = 232,
    ERROR_MORE_DATA = 234,
    WAIT_TIMEOUT_CODE = 258,
    ERROR_INVALID_ADDRESS = 487,
    ERROR_MAPPED_ALIGNMENT = 1132,
    ERROR_OPERATION_ABORTED = 995,
    ERROR_IO_INCOMPLETE = 996,
    ERROR_IO_PENDING = 997,
    ERROR_NOACCESS = 998,
    ERROR_BAD_COMMAND = 22,
    ERROR_CRC = 23,
    ERROR_SEM_TIMEOUT = 121,
    ERROR_NOT_READY = 21,
    ERROR_TIMEOUT = 1460,
    ERROR_CONNECTION_REFUSED = 1225,
    ERROR_CONNECTION_ABORTED = 1236,
    ERROR_INTERNET_TIMEOUT = 12002,
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
    WSASYSNOTREADY = 10091,
    WSANOTINITIALISED = 10093,
    ERROR_DS_NOT_SUPPORTED = 8256, // the chosen proxy protocol is not carried out
};

void SetLastError(DWORD dwError);
DWORD GetLastError();

// Sets the last error together with a text that says more than the number's
// usual message (which setting a device refused, say). On this thread,
// ErrorMessage(dwError) gives that text until the next SetLastError.
void SetLastErrorDetail(DWORD dwError, std::wstring strDetail);

// Our message for a Win32 error number, without a trailing line end.
// Unknown numbers give "Unknown error N".
std::wstring ErrorMessage(DWORD dwError);

// Maps an errno value of a failed Linux call to its Win32 number.
DWORD Win32FromErrno(int err);

// Sets the last error from errno (as Win32FromErrno) and returns false, so a
// failing call site can read `return FailErrno();`.
bool FailErrno();
