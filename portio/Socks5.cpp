#include "portio/Socks5.h"

#include "platform/LastError.h"
#include "portio/SocketAddress.h"

#include <vector>

namespace {

constexpr BYTE kVersion = 0x05;
constexpr BYTE kMethodNoAuth = 0x00;
constexpr BYTE kCommandConnect = 0x01;
constexpr BYTE kAddressIPv4 = 0x01;
constexpr BYTE kAddressName = 0x03;
constexpr BYTE kAddressIPv6 = 0x04;

// The Win32 number for a SOCKS5 reply code that refuses the request.
DWORD ReplyError(BYTE nReply) {
    switch (nReply) {
    case 0x02:
        return WSAEACCES; // not allowed by the proxy's rules
    case 0x03:
        return WSAENETUNREACH; // network unreachable
    case 0x04:
        return WSAEHOSTUNREACH; // host unreachable
    case 0x05:
        return WSAECONNREFUSED; // the target refused
    case 0x06:
        return WSAETIMEDOUT; // TTL expired
    case 0x07:
        return WSAEOPNOTSUPP; // command not supported
    case 0x08:
        return WSAEAFNOSUPPORT; // address type not supported
    default:
        return ERROR_CONNECTION_REFUSED; // general failure and the rest
    }
}

} // namespace

BOOL Socks5Connect(CPortIO& port, const std::wstring& strHost, WORD wPort) {
    std::string strName;
    if (!HostNameBytes(strHost, strName) || strName.size() > 255) {
        // One length byte carries the name: a longer one would be cut.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    const BYTE greeting[] = {kVersion, 0x01, kMethodNoAuth};
    if (!port.Write(greeting, sizeof greeting))
        return FALSE;
    BYTE choice[2] = {};
    if (!port.ReadBlock(choice, sizeof choice, SOCKS5_REPLY_TIMEOUT))
        return FALSE;
    if (choice[0] != kVersion) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (choice[1] != kMethodNoAuth) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }

    std::vector<BYTE> request = {kVersion, kCommandConnect, 0x00, kAddressName,
                                 static_cast<BYTE>(strName.size())};
    request.insert(request.end(), strName.begin(), strName.end());
    request.push_back(static_cast<BYTE>(wPort >> 8));
    request.push_back(static_cast<BYTE>(wPort & 0xFF));
    if (!port.Write(request.data(), static_cast<DWORD>(request.size())))
        return FALSE;
    BYTE reply[4] = {};
    if (!port.ReadBlock(reply, sizeof reply, SOCKS5_REPLY_TIMEOUT))
        return FALSE;
    if (reply[1] != 0x00) {
        SetLastError(ReplyError(reply[1]));
        return FALSE;
    }

    // The address the proxy bound follows; nobody needs it, but it must not
    // be mistaken for the target's first bytes.
    BYTE bound[258];
    switch (reply[3]) {
    case kAddressIPv4:
        port.ReadBlock(bound, 6, SOCKS5_REPLY_TIMEOUT);
        break;
    case kAddressIPv6:
        port.ReadBlock(bound, 18, SOCKS5_REPLY_TIMEOUT);
        break;
    case kAddressName:
        if (port.ReadBlock(bound, 1, SOCKS5_REPLY_TIMEOUT))
            port.ReadBlock(bound, static_cast<DWORD>(bound[0]) + 2, SOCKS5_REPLY_TIMEOUT);
        break;
    default:
        break;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
