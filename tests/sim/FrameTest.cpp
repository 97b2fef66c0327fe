// The board side of every boot-loader frame, driven over TCP byte for byte as
// the host sends them.
#include "SimProcess.h"

#include <gtest/gtest.h>

namespace {

struct _FRAMECASE {
    const char* pszName;
    Bytes request;
    Bytes reply;
};

Bytes ReadReply(std::uint32_t dwAddress, std::uint8_t bFill) {
    return Frame(1, dwAddress, Bytes(512, bFill));
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sends each request and expects exactly its reply, in order, on one link.
void RunCases(CLink& link, const std::vector<_FRAMECASE>& cases) {
    for (const auto& c : cases) {
        link.Send(c.request);
        EXPECT_EQ(link.Receive(c.reply.size()), c.reply) << c.pszName;
    }
}

} // namespace

TEST(SimFrames, AnswerEveryRequestAsTheBoardDoes) {
    CSimProcess sim({"--tcp", "127.0.0.1:0"});
    CLink link = CLink::Tcp(sim.TcpPort());
    RunCases(link,
             {
                 {"erase an application page", Frame(0, 0x1D010000), StatusReply(0)},
                 {"erase a misaligned page", Frame(0, 0x1D010200), StatusReply(-1)},
                 {"erase past the program flash", Frame(0, 0x1D080000), StatusReply(-2)},
                 {"erase the boot loader's program flash", Frame(0, 0x1D00F000), StatusReply(-2)},
                 {"erase the boot flash", Frame(0, 0x1FC00000), StatusReply(-2)},
                 {"write a row", WriteFrame(0x1D010000, 0x11), StatusReply(0)},
                 {"write a misaligned row", WriteFrame(0x1D010100, 0x11), StatusReply(-1)},
                 {"write the boot loader's program flash", WriteFrame(0x1D000000, 0x11),
                  StatusReply(-2)},
                 {"write outside the flash", WriteFrame(0x1E000000, 0x11), StatusReply(-2)},
                 {"read the written row", Frame(2, 0x1D010000), ReadReply(0x1D010000, 0x11)},
                 {"read an erased row", Frame(2, 0x1D010200), ReadReply(0x1D010200, 0xFF)},
                 {"read the boot flash", Frame(2, 0x1FC00000), ReadReply(0x1FC00000, 0xFF)},
                 {"read a misaligned row", Frame(2, 0x1D010004), StatusReply(-1)},
                 {"read outside the flash", Frame(2, 0x00000000), StatusReply(-2)},
                 {"unknown code", Frame(7, 0x1D010000), StatusReply(-3)},
                 {"get the user ID",
                  {0x55, 0x05, 0xF0, 0x2F, 0xC0, 0x1F, 0x04, 0x00},
                  {0x55, 0x06, 0xF0, 0x2F, 0xC0, 0x1F, 0x04, 0x00, 0x03, 0x12, 0xFF, 0xFF}},
                 {"get the user ID into 2 bytes",
                  Frame(5, 0x1FC02FF0, {0x02, 0x00}),
                  {0x55, 0x06, 0xF0, 0x2F, 0xC0, 0x1F, 0x02, 0x00, 0x03, 0x12}},
                 {"get the user ID elsewhere: an 8-byte status", Frame(5, 0x1FC02FF4, {0x04, 0x00}),
                  Concat(StatusReply(-2), {0, 0})},
                 {"bytes before the sync byte are skipped",
                  Concat({0x00, 0xAA}, Frame(0, 0x1D011000)), StatusReply(0)},
                 // Run has no reply: the next reply on the link belongs to the next frame.
                 {"run, then erase", Concat(Frame(4, 0), Frame(0, 0x1D012000)), StatusReply(0)},
             });
}

TEST(SimFrames, BootServerOpensTheBootLoaderAreaButNeverTheConfigurationPage) {
    CSimProcess sim({"--tcp", "127.0.0.1:0", "--boot-server", "--user-id", "0xBEEF"});
    CLink link = CLink::Tcp(sim.TcpPort());
    RunCases(link,
             {
                 {"erase the boot flash", Frame(0, 0x1FC00000), StatusReply(0)},
                 {"write the boot flash", WriteFrame(0x1FC00000, 0x22), StatusReply(0)},
                 {"read it back", Frame(2, 0x1FC00000), ReadReply(0x1FC00000, 0x22)},
                 {"erase the boot loader's program flash", Frame(0, 0x1D000000), StatusReply(0)},
                 {"erase the configuration page", Frame(0, 0x1FC02000), StatusReply(-2)},
                 {"write the configuration row", WriteFrame(0x1FC02E00, 0x00), StatusReply(-2)},
                 {"the user ID from the command line",
                  Frame(5, 0x1FC02FF0, {0x04, 0x00}),
                  {0x55, 0x06, 0xF0, 0x2F, 0xC0, 0x1F, 0x04, 0x00, 0xEF, 0xBE, 0xFF, 0xFF}},
             });
}

// Writing only clears bits, so a write without its erase shows up in verify.
TEST(SimFrames, WriteWithoutEraseKeepsOnlyBitsSetInBoth) {
    CSimProcess sim({"--tcp", "127.0.0.1:0"});
    CLink link = CLink::Tcp(sim.TcpPort());
    RunCases(link, {
                       {"first write", WriteFrame(0x1D020000, 0x3C), StatusReply(0)},
                       {"second write, no erase", WriteFrame(0x1D020000, 0x0F), StatusReply(0)},
                       {"read the AND", Frame(2, 0x1D020000), ReadReply(0x1D020000, 0x0C)},
                       {"erase the page", Frame(0, 0x1D020000), StatusReply(0)},
                       {"read erased", Frame(2, 0x1D020000), ReadReply(0x1D020000, 0xFF)},
                   });
}

// Links come one after another (and overlap) on one flash.
TEST(SimFrames, SeveralConnectionsShareTheFlash) {
    CSimProcess sim({"--tcp", "127.0.0.1:0"});
    {
        CLink first = CLink::Tcp(sim.TcpPort());
        CLink second = CLink::Tcp(sim.TcpPort());
        RunCases(first, {{"write", WriteFrame(0x1D030000, 0x5A), StatusReply(0)}});
        RunCases(second, {{"read", Frame(2, 0x1D030000), ReadReply(0x1D030000, 0x5A)}});
    }
    CLink third = CLink::Tcp(sim.TcpPort());
    RunCases(third, {{"read again", Frame(2, 0x1D030000), ReadReply(0x1D030000, 0x5A)}});
}
