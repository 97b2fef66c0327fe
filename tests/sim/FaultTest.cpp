// The injected faults: each shows up on the link exactly where it was asked for.
#include "SimProcess.h"

#include <gtest/gtest.h>

TEST(SimFaults, BusyWriteIsAnsweredAndNotCarriedOut) {
    CSimProcess sim({"--tcp", "127.0.0.1:0", "--fault-busy-write", "2"});
    CLink link = CLink::Tcp(sim.TcpPort());
    const std::int32_t expected[] = {0, -4, 0};
    for (std::uint32_t i = 0; i < 3; ++i) {
        link.Send(Frame(2, 0x1D010000)); // reads do not count as writes
        EXPECT_EQ(link.Receive(518).size(), 518u);
        link.Send(WriteFrame(0x1D010000 + 0x200 * i, 0x00));
        EXPECT_EQ(link.Receive(6), StatusReply(expected[i])) << "write " << i + 1;
    }
    link.Send(Frame(2, 0x1D010200));
    EXPECT_EQ(link.Receive(518), Frame(1, 0x1D010200, Bytes(512, 0xFF)));
}

TEST(SimFaults, NoReplyLosesTheFrame) {
    CSimProcess sim({"--tcp", "127.0.0.1:0", "--fault-no-reply", "2"});
    CLink link = CLink::Tcp(sim.TcpPort());
    link.Send(WriteFrame(0x1D010000, 0x00));
    EXPECT_EQ(link.Receive(6), StatusReply(0));
    link.Send(Frame(0, 0x1D010000)); // lost: the page keeps its data
    link.Send(Frame(2, 0x1D010000));
    EXPECT_EQ(link.Receive(518), Frame(1, 0x1D010000, Bytes(512, 0x00)));
}

TEST(SimFaults, CorruptByteReadsBackFlipped) {
    CSimProcess sim({"--tcp", "127.0.0.1:0", "--fault-corrupt", "1D010205"});
    CLink link = CLink::Tcp(sim.TcpPort());
    link.Send(WriteFrame(0x1D010200, 0x10));
    EXPECT_EQ(link.Receive(6), StatusReply(0));
    Bytes expected = Frame(1, 0x1D010200, Bytes(512, 0x10));
    expected[6 + 5] = 0x11;
    link.Send(Frame(2, 0x1D010200));
    EXPECT_EQ(link.Receive(518), expected);
}

// After the Nth reply the link is dropped; the board still takes new links.
TEST(SimFaults, DisconnectDropsTheLinkAfterTheNthReply) {
    CSimProcess sim({"--tcp", "127.0.0.1:0", "--pty", "--fault-disconnect", "2"});
    CLink link = CLink::Tcp(sim.TcpPort());
    for (int i = 0; i < 2; ++i) {
        link.Send(Frame(0, 0x1D010000));
        EXPECT_EQ(link.Receive(6), StatusReply(0));
    }
    EXPECT_TRUE(link.WaitClosed());
    CLink next = CLink::Tcp(sim.TcpPort());
    next.Send(Frame(0, 0x1D010000));
    EXPECT_EQ(next.Receive(6), StatusReply(0));
}

// On the serial line a dropped link is a line gone dead for good.
TEST(SimFaults, DisconnectHangsUpThePty) {
    CSimProcess sim({"--pty", "--fault-disconnect", "1"});
    CLink link = CLink::Serial(sim.Endpoint("pty"));
    link.Send(Frame(0, 0x1D010000));
    EXPECT_EQ(link.Receive(6), StatusReply(0));
    EXPECT_TRUE(link.WaitClosed());
}
