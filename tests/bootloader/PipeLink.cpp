/*
 * A test link built from a connected socket pair. One end is opened as a pipe-type CPortIO_All for
 * the engine. The other end is non-blocking and plays the board: Reply writes into it and Sent
 * drains it. Replies must be queued before the engine reads them, because Sent takes only what is
 * already buffered.
 */
#include "PipeLink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

CPipeLink::CPipeLink() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    m_fdBoard = fds[1];
    // Non-blocking, so Sent returns when the buffer is empty instead of waiting for more.
    fcntl(m_fdBoard, F_SETFL, O_NONBLOCK);
    const std::wstring strFd = std::to_wstring(fds[0]);
    // Input and output pipe are the same descriptor, because one socket end carries both
    // directions.
    m_port.SetProperty(PROP_IOTYPE, VariantFromInt(IOTYPE_PIPE));
    m_port.SetProperty(PROP_INPIPE, VariantFromText(strFd));
    m_port.SetProperty(PROP_OUTPIPE, VariantFromText(strFd));
    EXPECT_TRUE(m_port.Open());
    // The port reads through its own duplicate; the original end stays ours.
    m_link.port = &m_port;
    m_fdEngine = fds[0];
}

CPipeLink::~CPipeLink() {
    m_port.Close();
    close(m_fdEngine);
    if (m_fdBoard >= 0)
        close(m_fdBoard);
}

void CPipeLink::Reply(const std::vector<BYTE>& bytes) {
    ASSERT_EQ(write(m_fdBoard, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void CPipeLink::Status(std::int32_t nStatus) {
    const auto u = static_cast<std::uint32_t>(nStatus);
    // The status is packed little-endian; for example -4 is sent as 55 03 FC FF FF FF.
    Reply({0x55, 0x03, static_cast<BYTE>(u), static_cast<BYTE>(u >> 8), static_cast<BYTE>(u >> 16),
           static_cast<BYTE>(u >> 24)});
}

std::vector<BYTE> CPipeLink::Sent() {
    std::vector<BYTE> bytes;
    BYTE buffer[4096];
    for (;;) {
        ssize_t n = read(m_fdBoard, buffer, sizeof buffer);
        // The loop ends on an empty buffer (read fails with EAGAIN) or at end of stream.
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

void CPipeLink::Hangup() {
    // Only the board's write direction is shut. The engine then sees end of stream, while Sent can
    // still read what the engine wrote.
    shutdown(m_fdBoard, SHUT_WR);
}
