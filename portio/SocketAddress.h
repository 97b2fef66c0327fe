// Name lookup and error numbers for the socket port (IPv4 only).
#pragma once

#include "platform/Types.h"

#include <netinet/in.h>
#include <string>

// The bytes of a host name as they go to the resolver and into a SOCKS5
// request: each character is one byte. false (last error
// ERROR_INVALID_PARAMETER) for a character that does not fit one byte or a
// NUL, so no name can stand for another.
bool HostNameBytes(const std::wstring& strHost, std::string& strBytes);

// Looks strHost (a name or a dotted IPv4 address) up with getaddrinfo and
// puts its first IPv4 address with wPort into addr. false with the last error
// on failure: WSAHOST_NOT_FOUND (11001) for an unknown name, WSATRY_AGAIN
// (11002) when the resolver could not answer now, WSANO_DATA (11004) for a
// name without an IPv4 address. Blocks for as long as the resolver takes.
bool ResolveIPv4(const std::wstring& strHost, WORD wPort, sockaddr_in& addr);

// The Win32 number for the errno of a failed socket call: as Win32FromErrno,
// except that a write to a connection the peer has closed (EPIPE) is
// WSAECONNRESET, as a socket user expects.
DWORD SocketErrorFromErrno(int err);
