// IPv4 endpoints for the TCP listener and the web interface.
#pragma once

#include "sim/UniqueFd.h"

#include <netinet/in.h>

#include <optional>
#include <string>

// "ADDR:PORT" or, when nDefaultPort is given, "ADDR" alone. ADDR is an IPv4
// address or a host name that resolves to one. Empty on a malformed text.
std::optional<sockaddr_in> ParseEndpoint(const std::string& strText,
                                         std::optional<unsigned short> nDefaultPort = {});

// A non-blocking listening socket bound to addr; invalid on failure, with
// the reason in strError.
CUniqueFd ListenOn(const sockaddr_in& addr, std::string& strError);

// "a.b.c.d:port" of a bound or connected socket's own (bPeer false) or the
// peer's address.
std::string EndpointText(int fd, bool bPeer = false);
