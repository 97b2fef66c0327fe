// The client side of a SOCKS version 5 handshake (no authentication, CONNECT
// by domain name) over a port that is already connected to the proxy.
#pragma once

#include "platform/Types.h"
#include "portio/PortIO.h"

#include <string>

// How long the handshake waits for each answer of the proxy, in ms.
constexpr DWORD SOCKS5_REPLY_TIMEOUT = 60000;

// Asks the proxy behind port to connect to strHost (sent by name, the proxy
// resolves it) at wPort, using the port's own Write and ReadBlock. The bound
// address of the proxy's reply is read and dropped. TRUE when the proxy
// reports the connection made; the port then carries the target's bytes.
//
// Errors: ERROR_INVALID_PARAMETER for a host longer than 255 bytes or one
// that cannot be sent as bytes (nothing is sent then); ERROR_INVALID_DATA
// when the answer is not SOCKS version 5; ERROR_ACCESS_DENIED when the proxy
// accepts no unauthenticated clients; for a refused CONNECT the Win32
// number of the proxy's reason (WSAECONNREFUSED, WSAENETUNREACH,
// WSAEHOSTUNREACH, WSAETIMEDOUT, WSAEACCES, WSAEOPNOTSUPP, WSAEAFNOSUPPORT,
// or ERROR_CONNECTION_REFUSED for a general failure); otherwise the port's
// error (ERROR_TIMEOUT after SOCKS5_REPLY_TIMEOUT of silence, WSAECONNRESET
// when the proxy hangs up, ERROR_OPERATION_ABORTED when the port is closed).
BOOL Socks5Connect(CPortIO& port, const std::wstring& strHost, WORD wPort);
