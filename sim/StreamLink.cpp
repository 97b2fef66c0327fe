#include "sim/StreamLink.h"

#include "sim/Log.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CStreamLink::CStreamLink(CUniqueFd fd, std::string strName, CBootLoader& bootLoader,
                         unsigned nBytesPerSecond)
    : m_fd(std::move(fd)), m_strName(std::move(strName)), m_bootLoader(bootLoader),
      m_pacer(nBytesPerSecond) {
    LogVerbose("%s: connected", m_strName.c_str());
}

short CStreamLink::Events() const {
    short nEvents = m_bDeaf ? 0 : POLLIN;
    if (!m_vecOut.empty())
        nEvents |= POLLOUT;
    return nEvents;
}

std::optional<Clock::time_point> CStreamLink::Deadline() const {
    std::optional<Clock::time_point> tNext;
    if (!m_dequeReplies.empty())
        tNext = m_dequeReplies.front().tDue;
    if (m_tDeliveryCheck && (!tNext || *m_tDeliveryCheck < *tNext))
        tNext = m_tDeliveryCheck;
    return tNext;
}

void CStreamLink::OnReady(short nRevents) {
    if (nRevents & POLLIN)
        ReadInput();
    if (m_fd.Valid() && (nRevents & POLLOUT))
        Flush();
    if (m_fd.Valid() && (nRevents & (POLLERR | POLLNVAL)))
        Close("error");
    // A hang-up with nothing left to read ends the link; with data pending,
    // POLLIN is set as well and the read sees the end.
    if (m_fd.Valid() && (nRevents & POLLHUP) && !(nRevents & POLLIN))
        Close("closed by the host");
}

void CStreamLink::OnDeadline(Clock::time_point tNow) {
    Release(tNow);
}

void CStreamLink::ReadInput() {
    BYTE buffer[4096];
    const ssize_t n = ::read(m_fd.Get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        Close(n == 0 ? "closed by the host" : std::strerror(errno));
        return;
    }
    const auto tNow = Clock::now();
    m_pacer.Received(static_cast<std::size_t>(n), tNow);
    for (ssize_t i = 0; i < n && !m_bDeaf; ++i) {
        const std::size_t nDropped = m_parser.Dropped();
        if (m_parser.Feed(buffer[i])) {
            // The board acts at once; only the reply waits for the line: it
            // leaves after the request's last byte has arrived and its own
            // bytes have gone out. One wake-up per frame keeps the pace exact.
            const auto tArrived =
                m_pacer.Active() ? m_pacer.ArrivalOf(static_cast<std::size_t>(i)) : tNow;
            _FRAMERESULT result = m_bootLoader.Handle(m_parser.Frame(), m_strName);
            const auto tLeft = m_pacer.Send(result.vecReply.size(), tArrived);
            m_dequeReplies.push_back({tLeft, std::move(result.vecReply), result.bHangUp});
            m_bDeaf = result.bHangUp;
        } else if (m_parser.Dropped() != nDropped) {
            LogVerbose("%s: dropped byte %02X outside a frame", m_strName.c_str(), buffer[i]);
        }
    }
    Release(tNow);
}

// Hands over the replies whose last byte has left, in order.
void CStreamLink::Release(Clock::time_point tNow) {
    while (!m_dequeReplies.empty() && m_dequeReplies.front().tDue <= tNow) {
        _PENDING& reply = m_dequeReplies.front();
        m_vecOut.insert(m_vecOut.end(), reply.vecBytes.begin(), reply.vecBytes.end());
        m_bHangUp = m_bHangUp || reply.bHangUp;
        m_dequeReplies.pop_front();
    }
    Flush();
}

void CStreamLink::Flush() {
    while (!m_vecOut.empty()) {
        const ssize_t n = ::write(m_fd.Get(), m_vecOut.data(), m_vecOut.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n < 0) {
            Close(std::strerror(errno));
            return;
        }
        m_vecOut.erase(m_vecOut.begin(), m_vecOut.begin() + n);
    }
    if (!m_bHangUp)
        return;
    // The host reads at its own pace; look again shortly, within a limit.
    const auto tNow = Clock::now();
    if (!m_tDeliveryCheck)
        m_tDeliveryLimit = tNow + std::chrono::seconds(2);
    if (Delivered() || tNow >= m_tDeliveryLimit)
        Close("dropped");
    else
        m_tDeliveryCheck = tNow + std::chrono::milliseconds(1);
}

void CStreamLink::Close(const char* pszWhy) {
    if (!m_fd.Valid())
        return;
    LogVerbose("%s: link ends (%s)", m_strName.c_str(), pszWhy);
    m_fd.Reset();
    m_dequeReplies.clear();
    m_vecOut.clear();
    m_tDeliveryCheck.reset();
    OnClosed();
}
