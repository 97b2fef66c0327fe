/*
 * Parses IPv4 endpoint text, opens listening sockets and formats a socket's address back as text.
 * ParseEndpoint splits the text at its last colon, resolves the host with getaddrinfo limited to
 * IPv4 stream sockets and puts the port into the first result. ListenOn turns such an address into
 * a non-blocking, close-on-exec listening socket. EndpointText reads an address back from a socket
 * as "a.b.c.d:port".
 */
#include "sim/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>

std::optional<sockaddr_in> ParseEndpoint(const std::string& strText,
                                         std::optional<unsigned short> nDefaultPort) {
    std::string strHost = strText;
    unsigned nPort = nDefaultPort.value_or(0);
    // The last colon splits host from port, so "board:2000" gives host "board" and port 2000.
    const auto nColon = strText.rfind(':');
    if (nColon != std::string::npos) {
        strHost = strText.substr(0, nColon);
        const char* pFirst = strText.data() + nColon + 1;
        const char* pLast = strText.data() + strText.size();
        auto [pEnd, ec] = std::from_chars(pFirst, pLast, nPort);
        // Rejects an empty port ("host:"), trailing characters ("host:80x") and values that do not
        // fit 16 bits ("host:70000").
        if (ec != std::errc() || pEnd != pLast || pFirst == pLast || nPort > 65535)
            return std::nullopt;
    } else if (!nDefaultPort) {
        return std::nullopt;
    }
    if (strHost.empty())
        return std::nullopt;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    if (::getaddrinfo(strHost.c_str(), nullptr, &hints, &pResult) != 0 || !pResult)
        return std::nullopt;
    sockaddr_in addr{};
    // Only the first resolved address is kept.
    std::memcpy(&addr, pResult->ai_addr, sizeof addr);
    ::freeaddrinfo(pResult);
    // The port is set after resolution because getaddrinfo was given no service.
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    return addr;
}

CUniqueFd ListenOn(const sockaddr_in& addr, std::string& strError) {
    CUniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        strError = std::strerror(errno);
        return fd;
    }
    // A restarted simulator can take its port back at once.
    const int nOn = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd.Get(), 16) != 0) {
        strError = std::strerror(errno);
        // Closing the socket here makes the returned descriptor invalid, which is how callers
        // detect the failure.
        fd.Reset();
    }
    return fd;
}

std::string EndpointText(int fd, bool bPeer) {
    sockaddr_in addr{};
    socklen_t nLength = sizeof addr;
    auto* pAddr = reinterpret_cast<sockaddr*>(&addr);
    // Any failure to read the address yields "?".
    if ((bPeer ? ::getpeername(fd, pAddr, &nLength) : ::getsockname(fd, pAddr, &nLength)) != 0)
        return "?";
    char szHost[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, szHost, sizeof szHost);
    return std::string(szHost) + ":" + std::to_string(ntohs(addr.sin_port));
}
