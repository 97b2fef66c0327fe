// Real pipe pairs wired to a pipe port through the front, for the port tests.
#pragma once

#include "portio/PortIO_All.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Two pipes: the test writes into m_fdToPort, the port reads its other end;
// the port writes into the write end of the second pipe, the test reads
// m_fdFromPort.
struct CPipePair {
    int m_fdToPort = -1, m_fdPortIn = -1;    // the port's input
    int m_fdPortOut = -1, m_fdFromPort = -1; // the port's output

    CPipePair() {
        int a[2], b[2];
        EXPECT_EQ(pipe2(a, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(b, O_CLOEXEC), 0);
        m_fdPortIn = a[0];
        m_fdToPort = a[1];
        m_fdFromPort = b[0];
        m_fdPortOut = b[1];
    }
    ~CPipePair() {
        for (int fd : {m_fdToPort, m_fdPortIn, m_fdPortOut, m_fdFromPort})
            if (fd >= 0)
                close(fd);
    }
    std::wstring Config() const {
        return L"pipe:" + std::to_wstring(m_fdPortIn) + L":" + std::to_wstring(m_fdPortOut);
    }
    void Send(const std::string& s) const {
        ASSERT_EQ(write(m_fdToPort, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    std::string Receive(size_t n) const {
        std::string s(n, '\0');
        size_t got = 0;
        while (got < n) {
            ssize_t r = read(m_fdFromPort, s.data() + got, n - got);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        s.resize(got);
        return s;
    }
    void CloseToPort() {
        close(m_fdToPort);
        m_fdToPort = -1;
    }
};

// Number of descriptors this process has open.
inline int OpenDescriptorCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Waits (up to 10 s) until the thread tid blocks in poll(), so a test knows a
// read or wait of another thread has really started before it acts.
inline bool WaitUntilBlockedInPoll(pid_t tid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/wchan";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        std::string wchan;
        in >> wchan;
        if (wchan.find("poll") != std::string::npos)
            return true;
        std::this_thread::yield();
    }
    return false;
}
