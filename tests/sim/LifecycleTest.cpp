// Start-up with --load, the --dump written on SIGINT and SIGTERM, usage errors.
#include "SimProcess.h"

#include "image/HexFile.h"

#include <signal.h>

#include <fstream>

#include <gtest/gtest.h>

namespace {

std::string TempPath(const std::string& strName) {
    return ::testing::TempDir() + "sim-" + std::to_string(::getpid()) + "-" + strName;
}

} // namespace

TEST(SimLifecycle, LoadsFlashAndDumpsItOnEitherStopSignal) {
    // Two bytes at 1D010002 and one at 1FC00010.
    const std::string strLoad = TempPath("load.hex");
    std::ofstream(strLoad) << ":020000041D01DC\n:02000200ABCD84\n:020000041FC01B\n:01001000EE01\n"
                              ":00000001FF\n";
    for (int nSignal : {SIGTERM, SIGINT}) {
        const std::string strDump = TempPath("dump.hex");
        CSimProcess sim({"--tcp", "127.0.0.1:0", "--load", strLoad, "--dump", strDump});
        CLink link = CLink::Tcp(sim.TcpPort());
        Bytes row(512, 0xFF);
        row[2] = 0xAB;
        row[3] = 0xCD;
        link.Send(Frame(2, 0x1D010000));
        EXPECT_EQ(link.Receive(518), Frame(1, 0x1D010000, row));
        link.Send(WriteFrame(0x1D020000, 0x42));
        EXPECT_EQ(link.Receive(6), StatusReply(0));
        EXPECT_EQ(sim.Stop(nSignal), 0) << sim.Log();

        // Whole rows that hold data: the loaded ones, the written one and
        // the row with the configuration word.
        CHexFile dump;
        std::ifstream file(strDump);
        const std::string strText((std::istreambuf_iterator<char>(file)), {});
        ASSERT_TRUE(dump.Read(strText)) << "signal " << nSignal;
        const std::vector<std::pair<DWORD, DWORD>> expected = {
            {0x1D010000, 512}, {0x1D020000, 512}, {0x1FC00000, 512}, {0x1FC02E00, 512}};
        std::vector<std::pair<DWORD, DWORD>> blocks;
        for (const _MEMBLK& block : dump.m_blocks)
            blocks.emplace_back(block.address, block.size);
        EXPECT_EQ(blocks, expected) << "signal " << nSignal;
        if (blocks == expected) {
            EXPECT_EQ(dump.m_blocks[0].data[3], 0xCD);
            EXPECT_EQ(dump.m_blocks[1].data[511], 0x42);
            EXPECT_EQ(dump.m_blocks[2].data[0x10], 0xEE);
            EXPECT_EQ(dump.m_blocks[3].data[0x1F0], 0x03);
            EXPECT_EQ(dump.m_blocks[3].data[0x1F1], 0x12);
        }
        std::remove(strDump.c_str());
    }
    std::remove(strLoad.c_str());
}

TEST(SimLifecycle, RefusesBadCommandLines) {
    const std::string strMissing = TempPath("missing.hex");
    struct {
        std::vector<std::string> args;
        int nExit;
    } const cases[] = {
        {{}, 2},                                             // no endpoint
        {{"--tcp", "127.0.0.1:0", "--user-id", "12345"}, 2}, // wider than 16 bits
        {{"--tcp", "127.0.0.1:0", "--fault-corrupt", "xyz"}, 2},
        {{"--tcp", "127.0.0.1:0", "--no-such-option"}, 2},
        {{"--tcp", "127.0.0.1"}, 1}, // no port
        {{"--tcp", "127.0.0.1:0", "--load", strMissing}, 1},
        {{"--help"}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunSimToEnd(c.args), c.nExit) << ::testing::PrintToString(c.args);
}
