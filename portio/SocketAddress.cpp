/*
 * Turns host names into resolver bytes, resolves them to one IPv4 address with getaddrinfo, and
 * maps errno values to Win32 socket numbers.
 */
#include "portio/SocketAddress.h"

#include "platform/LastError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>

bool HostNameBytes(const std::wstring& strHost, std::string& strBytes) {
    strBytes.clear();
    for (wchar_t c : strHost) {
        // wchar_t is signed here, so <= 0 rejects NUL and negative values. Anything above 0xFF
        // does not fit in a byte.
        if (c <= 0 || c > 0xFF) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        strBytes.push_back(static_cast<char>(c));
    }
    return true;
}

bool ResolveIPv4(const std::wstring& strHost, WORD wPort, sockaddr_in& addr) {
    std::string strName;
    // An empty or unsendable name is reported as WSAHOST_NOT_FOUND, replacing HostNameBytes'
    // error.
    if (!HostNameBytes(strHost, strName) || strName.empty()) {
        SetLastError(WSAHOST_NOT_FOUND);
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    // No service is passed, so the port is filled in afterwards.
    int nError = ::getaddrinfo(strName.c_str(), nullptr, &hints, &pResult);
    if (nError != 0) {
        switch (nError) {
        case EAI_AGAIN:
            SetLastError(WSATRY_AGAIN);
            break;
        case EAI_FAIL:
            SetLastError(WSANO_RECOVERY);
            break;
        case EAI_NODATA:
        case EAI_ADDRFAMILY:
            SetLastError(WSANO_DATA);
            break;
        case EAI_MEMORY:
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            break;
        case EAI_SYSTEM:
            // EAI_SYSTEM leaves the real reason in errno.
            SetLastError(SocketErrorFromErrno(errno));
            break;
        default:
            SetLastError(WSAHOST_NOT_FOUND);
            break;
        }
        return false;
    }
    // Only the first result is used. It is copied before freeaddrinfo releases the list that
    // ai_addr points into.
    addr = *reinterpret_cast<const sockaddr_in*>(pResult->ai_addr);
    addr.sin_port = htons(wPort);
    ::freeaddrinfo(pResult);
    return true;
}

DWORD SocketErrorFromErrno(int err) {
    return err == EPIPE ? static_cast<DWORD>(WSAECONNRESET) : Win32FromErrno(err);
}
