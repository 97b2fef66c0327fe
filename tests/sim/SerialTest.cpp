// The pseudo-terminal: the serial reset frame and its CRC-protected reply,
// then the boot-loader frames on the same line.
#include "SimProcess.h"

#include <gtest/gtest.h>

TEST(SimSerial, AnswersTheResetFrameThenSpeaksFrames) {
    CSimProcess sim({"--pty"});
    {
        // The reset opens and closes the port on its own, as the host does.
        CLink reset = CLink::Serial(sim.Endpoint("pty"));
        reset.Send({0x55, 0x03, 0x00, 0xE0, 0x6D});
        EXPECT_EQ(reset.Receive(5), (Bytes{0x55, 0x03, 0x01, 0xF0, 0x4C}));
    }
    CLink link = CLink::Serial(sim.Endpoint("pty"));
    // A frame whose CRC bytes are swapped is refused with a valid "not done".
    link.Send({0x55, 0x03, 0x00, 0x6D, 0xE0});
    EXPECT_EQ(link.Receive(5), (Bytes{0x55, 0x03, 0x00, 0xE0, 0x6D}));
    link.Send(Frame(5, 0x1FC02FF0, {0x04, 0x00}));
    EXPECT_EQ(link.Receive(12),
              (Bytes{0x55, 0x06, 0xF0, 0x2F, 0xC0, 0x1F, 0x04, 0x00, 0x03, 0x12, 0xFF, 0xFF}));
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    const std::string strLog = sim.Log();
    EXPECT_NE(strLog.find("reset (pty)"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("reset frame refused"), std::string::npos) << strLog;
}

// Replies leave no sooner than a line of N bytes per second in each
// direction allows, so a job lasts (bytes both ways) / N. Other load on the
// machine can only add time, so the fastest frame shows the pace itself.
TEST(SimSerial, ThrottlePacesBothDirections) {
    constexpr unsigned BPS = 20000;
    CSimProcess sim({"--pty", "--throttle-bps", std::to_string(BPS)});
    CLink link = CLink::Serial(sim.Endpoint("pty"));
    const double dLine = (518.0 + 6.0) / BPS; // one write frame and its status, 26 ms
    double dTotal = 0;
    double dFastest = 1e9;
    for (std::uint32_t dwRow = 0x1D010000; dwRow < 0x1D011000; dwRow += 0x200) {
        const auto tStart = std::chrono::steady_clock::now();
        link.Send(WriteFrame(dwRow, 0x00));
        EXPECT_EQ(link.Receive(6), StatusReply(0));
        const double dFrame =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        dTotal += dFrame;
        dFastest = std::min(dFastest, dFrame);
    }
    EXPECT_GE(dTotal, 8 * dLine * 0.99);
    EXPECT_GE(dFastest, dLine * 0.99);
    EXPECT_LE(dFastest, dLine * 1.25);
}
