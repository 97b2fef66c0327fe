// A pseudo-terminal pair standing in for a serial cable: the serial port under
// test opens the slave by its path, the test plays the board on the master.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

class CTestPty {
public:
    CTestPty() {
        int nSlave = -1;
        if (::openpty(&m_nMaster, &nSlave, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        char szName[128] = {};
        ::ttyname_r(nSlave, szName, sizeof szName);
        m_strSlave = szName;
        // The slave keeps one open descriptor of its own until the port has it,
        // so that the master never sees the "no slave" state in between.
        m_nSlaveHold = nSlave;
    }
    ~CTestPty() {
        if (m_nSlaveHold >= 0)
            ::close(m_nSlaveHold);
        if (m_nMaster >= 0)
            ::close(m_nMaster);
    }
    CTestPty(const CTestPty&) = delete;
    CTestPty& operator=(const CTestPty&) = delete;

    const std::string& SlavePath() const { return m_strSlave; }
    std::wstring SlavePathW() const { return std::wstring(m_strSlave.begin(), m_strSlave.end()); }
    int Master() const { return m_nMaster; }

    // Lets go of the test's own slave descriptor (the port holds its own).
    void ReleaseSlave() {
        if (m_nSlaveHold >= 0)
            ::close(m_nSlaveHold);
        m_nSlaveHold = -1;
    }
    // Hangs up the line as an unplugged adapter would.
    void CloseMaster() {
        ::close(m_nMaster);
        m_nMaster = -1;
    }

    void Send(const std::string& str) const {
        ASSERT_EQ(::write(m_nMaster, str.data(), str.size()), static_cast<ssize_t>(str.size()));
    }
    // Reads exactly n bytes from the master, or what came within nMs.
    std::string Receive(size_t n, int nMs = 5000) const {
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
        while (out.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd pfd{m_nMaster, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buf[256];
            ssize_t got = ::read(m_nMaster, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0)
                break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
    // The line settings the slave side was given, as the kernel holds them.
    termios Settings() const {
        termios tio{};
        ::tcgetattr(m_nMaster, &tio);
        return tio;
    }

private:
    int m_nMaster = -1;
    int m_nSlaveHold = -1;
    std::string m_strSlave;
};
