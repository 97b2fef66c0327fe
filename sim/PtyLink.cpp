#include "sim/PtyLink.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

std::unique_ptr<CPtyLink> CPtyLink::Open(CBootLoader& bootLoader, unsigned nBytesPerSecond,
                                         std::string& strError) {
    CUniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    char szPath[128] = {};
    if (!master.Valid() || ::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0 ||
        ::ptsname_r(master.Get(), szPath, sizeof szPath) != 0) {
        strError = std::strerror(errno);
        return nullptr;
    }
    CUniqueFd slave(::open(szPath, O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios tio{};
    if (!slave.Valid() || ::tcgetattr(slave.Get(), &tio) != 0) {
        strError = std::strerror(errno);
        return nullptr;
    }
    // A serial line carries bytes unchanged: no echo, no line editing, no
    // CR/LF translation, whether or not the host sets raw mode itself.
    ::cfmakeraw(&tio);
    if (::tcsetattr(slave.Get(), TCSANOW, &tio) != 0) {
        strError = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<CPtyLink>(
        new CPtyLink(std::move(master), std::move(slave), szPath, bootLoader, nBytesPerSecond));
}

CPtyLink::CPtyLink(CUniqueFd master, CUniqueFd slave, std::string strSlavePath,
                   CBootLoader& bootLoader, unsigned nBytesPerSecond)
    : CStreamLink(std::move(master), "pty", bootLoader, nBytesPerSecond), m_slave(std::move(slave)),
      m_strSlavePath(std::move(strSlavePath)) {}

// With the master gone the line is dead for good: the host's next read or
// write on the slave fails.
void CPtyLink::OnClosed() {
    m_slave.Reset();
}

// Closing the master hangs the line up, and the hang-up discards what the
// host has not read yet. Written bytes reach the slave's queue a moment after
// the write (the kernel moves them in the background), so the queue is only
// trusted to be empty after a short settling time.
bool CPtyLink::Delivered() {
    const auto tNow = Clock::now();
    if (!m_tFirstAsked)
        m_tFirstAsked = tNow;
    if (tNow - *m_tFirstAsked < std::chrono::milliseconds(20))
        return false;
    int nPending = 0;
    return ::ioctl(m_slave.Get(), FIONREAD, &nPending) != 0 || nPending == 0;
}
