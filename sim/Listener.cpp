/*
 * Accepts connections on a non-blocking listening socket until none are pending. It turns off
 * Nagle's algorithm on each one and passes ownership to the callback.
 */
#include "sim/Listener.h"

#include "sim/Log.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

short CListener::Events() const {
    return POLLIN;
}

void CListener::OnReady(short nRevents) {
    if (!(nRevents & POLLIN))
        return;
    for (;;) {
        CUniqueFd fd(::accept4(m_fd.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.Valid()) {
            // These errors mean only that no connection is pending or that one vanished; other
            // failures are logged. Either way the loop waits for the next POLLIN.
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                LogEvent("accept failed: %s", std::strerror(errno));
            return;
        }
        // Frames are small and strictly request after reply: send each at once.
        const int nOn = 1;
        ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
        m_fnAccept(std::move(fd));
    }
}
