#include "sim/HttpConnection.h"

#include "sim/Log.h"
#include "sim/Socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

// A client that neither finishes its request nor reads the answer in this
// time loses the connection.
constexpr auto IDLE_LIMIT = std::chrono::seconds(10);

} // namespace

CHttpConnection::CHttpConnection(CUniqueFd fd, CWebInterface& web)
    : m_fd(std::move(fd)), m_web(web), m_strPeer(EndpointText(m_fd.Get(), true)),
      m_tGiveUp(Clock::now() + IDLE_LIMIT) {}

short CHttpConnection::Events() const {
    short nEvents = POLLIN;
    if (!m_strOut.empty())
        nEvents |= POLLOUT;
    return nEvents;
}

void CHttpConnection::OnReady(short nRevents) {
    if (nRevents & POLLIN)
        ReadRequest();
    if (m_fd.Valid() && (nRevents & POLLOUT))
        Flush();
    if (m_fd.Valid() && (nRevents & (POLLERR | POLLNVAL | POLLHUP)) && !(nRevents & POLLIN))
        m_fd.Reset();
}

void CHttpConnection::OnDeadline(Clock::time_point) {
    LogVerbose("http %s: idle, closed", m_strPeer.c_str());
    m_fd.Reset();
}

void CHttpConnection::ReadRequest() {
    char buffer[4096];
    const ssize_t n = ::recv(m_fd.Get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        m_fd.Reset();
        return;
    }
    if (m_bAnswered)
        return; // draining what the client still sends
    const int nStatus = m_parser.Feed(buffer, static_cast<std::size_t>(n));
    if (nStatus == 0) {
        if (m_parser.WantsContinue() && !m_bContinueSent) {
            m_strOut += "HTTP/1.1 100 Continue\r\n\r\n";
            m_bContinueSent = true;
            Flush();
        }
        return;
    }
    m_strOut += nStatus == 200 ? m_web.Respond(m_parser.Request(), m_strPeer)
                               : CWebInterface::Response(nStatus, "Malformed request\n");
    m_bAnswered = true;
    Flush();
}

void CHttpConnection::Flush() {
    while (!m_strOut.empty()) {
        const ssize_t n = ::send(m_fd.Get(), m_strOut.data(), m_strOut.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n < 0) {
            m_fd.Reset();
            return;
        }
        m_strOut.erase(0, static_cast<std::size_t>(n));
    }
    // Closing with unread input would reset the connection and could destroy
    // the answer on its way; so only the sending side closes here, and the
    // rest of a refused request is read and dropped until the client closes.
    if (m_bAnswered && !m_bShutDown) {
        ::shutdown(m_fd.Get(), SHUT_WR);
        m_bShutDown = true;
    }
}
