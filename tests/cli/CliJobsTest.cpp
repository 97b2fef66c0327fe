// program, verify, read-id and dump as processes against the simulated board:
// over TCP, a pty with the serial reset, the web interface on a loopback
// address (port 80), a SOCKS5 proxy, the simulator's faults and Ctrl-C.
#include "CliRun.h"
#include "tests/support/SimProcess.h"

#include "image/HexFile.h"
#include "image/HexWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// The CLI binary under test, found through the QUORVEL_BIN_DIR build definition.
const std::string kCli = std::string(QUORVEL_BIN_DIR) + "/quorvel-cli";
// Would break a URL if it were ever put into one.
const std::string kPassword = "s3cr:et@board";

bool Contains(const std::string& strText, const std::string& strPart) {
    return strText.find(strPart) != std::string::npos;
}

// A fixed seed keeps the image contents repeatable. Each test uses its own seed.
std::vector<BYTE> RandomBytes(size_t nSize, unsigned nSeed) {
    std::mt19937 random(nSeed);
    std::vector<BYTE> bytes(nSize);
    for (auto& b : bytes)
        b = static_cast<BYTE>(random());
    return bytes;
}

class CliJobs : public ::testing::Test {
protected:
    // Writes an image of the given blocks as a HEX file in the test folder.
    std::string Image(const std::vector<std::pair<DWORD, std::vector<BYTE>>>& blocks) {
        CHexFile hex;
        for (const auto& [dwAddress, bytes] : blocks)
            EXPECT_TRUE(
                hex.AddBlock(dwAddress, bytes.data(), static_cast<DWORD>(bytes.size()), true));
        const std::string strPath =
            m_files.Path() + "/image" + std::to_string(m_nImages++) + ".hex";
        EXPECT_TRUE(WriteHexFile(hex, strPath));
        return strPath;
    }

    // quorvel-cli with the board password in its environment only.
    _RUNRESULT Cli(std::vector<std::string> args) {
        // XDG_CONFIG_HOME points at an empty temp folder so no stored settings apply. The password
        // reaches the CLI only through its environment.
        args.insert(args.begin(), kCli);
        return RunProcess(
            args, {"XDG_CONFIG_HOME=" + m_config.Path(), "QUORVEL_BOARD_PASSWORD=" + kPassword});
    }

    bool StartSim(std::vector<std::string> args) {
        // The simulator gets the same password through its own variable, so web resets
        // authenticate.
        return m_sim.Start(args, {"QUORVEL_SIM_PASSWORD=" + kPassword});
    }

    // The password must appear nowhere a user or another process can see.
    static void ExpectNoPassword(const _RUNRESULT& run) {
        // The last check looks for a prefix of the password, so a partly printed one is caught
        // too.
        EXPECT_FALSE(Contains(run.strOut, kPassword));
        EXPECT_FALSE(Contains(run.strErr, kPassword));
        EXPECT_FALSE(Contains(run.strOut, "s3cr"));
    }

    CTempDir m_config; // empty settings: the defaults
    CTempDir m_files;
    CSimProcess m_sim;
    int m_nImages = 0;
};

TEST_F(CliJobs, ProgramVerifyReadIdAndDumpOverTcp) {
    ASSERT_TRUE(StartSim({"--tcp", "127.0.0.1:0", "--user-id", "2107"}));
    const auto bytes = RandomBytes(0x2000, 1);
    const std::string strImage = Image({{0x1D010000, bytes}});
    const std::string strPort = m_sim.Tcp();

    // A port with trailing colons is accepted. The output must begin with the connect line,
    // Writing, the erase and the first row write.
    _RUNRESULT run = Cli({"program", strImage, "--version", "0", "--port", strPort + "::"});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut.rfind("Connecting to " + strPort +
                                   "\nWriting\nErase addr=1D010000\n"
                                   "Write addr=1D010000\n",
                               0),
              0u)
        << run.strOut;
    EXPECT_TRUE(Contains(run.strOut, "Verifing\nRead addr=1D010000\n"));
    // The last row read is 0x1D010000 + 0x2000 - 0x200 = 0x1D011E00.
    EXPECT_TRUE(run.strOut.ends_with("Read addr=1D011E00\nEnd\n")) << run.strOut;
    EXPECT_EQ(run.strErr, "");

    run = Cli({"verify", strImage, "--version", "0", "--port", strPort});
    EXPECT_EQ(run.nExit, 0) << run.strErr;

    run = Cli({"read-id", "--port", strPort});
    EXPECT_EQ(run.nExit, 0);
    EXPECT_EQ(run.strOut, "Connecting to " + strPort + "\nUSERID= 0x2107 QDM 33-07\nEnd\n");

    const std::string strDump = m_files.Path() + "/dump.hex";
    // --from is given without 0x and --to with it. The dump widens to whole rows, so
    // 0x1D010100..0x1D010300 becomes 0x400 bytes from 0x1D010000.
    run =
        Cli({"dump", "--port", strPort, "--from", "1D010100", "--to", "0x1D010300", "-o", strDump});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    CHexFile dumped;
    std::ostringstream text;
    text << std::ifstream(strDump).rdbuf();
    ASSERT_TRUE(dumped.Read(text.str()));
    ASSERT_EQ(dumped.m_blocks.size(), 1u);
    EXPECT_EQ(dumped.m_blocks[0].address, 0x1D010000u); // whole rows
    ASSERT_EQ(dumped.m_blocks[0].size, 0x400u);
    // The dumped bytes equal the first 0x400 bytes programmed earlier in this test.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 0x400, dumped.m_blocks[0].data));
}

TEST_F(CliJobs, SerialResetOverAPtyWithLineSettings) {
    ASSERT_TRUE(StartSim({"--pty"}));
    const std::string strImage = Image({{0x1D010000, RandomBytes(0x1000, 2)}});
    // Line settings follow the pty path, and the serial reset with zero wait must come before
    // connecting.
    const _RUNRESULT run =
        Cli({"program", strImage, "--version", "0", "--port", m_sim.Pty() + ":115200:8:N:1",
             "--post-reset", "--reset-wait", "0"});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut.rfind("Post Reset\nReset OK\nConnecting to " + m_sim.Pty(), 0), 0u)
        << run.strOut;
}

TEST_F(CliJobs, HttpResetWithPasswordHoldingColonAndAt) {
    // Each web test takes its own loopback address because the web interface listens on port 80
    // there.
    ASSERT_TRUE(StartSim({"--http", "127.0.0.41", "--tcp", "127.0.0.41:0"}));
    const _RUNRESULT run =
        Cli({"read-id", "--port", m_sim.Tcp(), "--post-reset", "--http-reset-wait", "0"});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut, "Post Reset\nReset OK\nConnecting to " + m_sim.Tcp() +
                              "\nUSERID= 0x1203 QDM 18-03\nEnd\n");
    ExpectNoPassword(run);
}

TEST_F(CliJobs, WrongPasswordStopsTheJobBeforeTheBootLoader) {
    // The simulator expects a different password. The reset gets Unauthorized and the job ends
    // with exit 1 before connecting.
    ASSERT_TRUE(m_sim.Start({"--http", "127.0.0.42", "--tcp", "127.0.0.42:0"},
                            {"QUORVEL_SIM_PASSWORD=other"}));
    const _RUNRESULT run =
        Cli({"read-id", "--port", m_sim.Tcp(), "--post-reset", "--http-reset-wait", "0"});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_EQ(run.strOut, "Post Reset\nUnauthorized\nPost error\n");
    ExpectNoPassword(run);
}

// Version 3 with blocks in both regions: the boot server is switched on before connecting and off
// after End, and both regions get erased.
TEST_F(CliJobs, UpdateBootModeSwitchesTheBootServerAroundTheJob) {
    ASSERT_TRUE(StartSim({"--http", "127.0.0.43", "--tcp", "127.0.0.43:0"}));
    const std::string strImage =
        Image({{0x1D000000, RandomBytes(0x10, 3)}, {0x1FC00000, RandomBytes(0x10, 4)}});
    const _RUNRESULT run = Cli(
        {"program", strImage, "--version", "3", "--port", m_sim.Tcp(), "--boot-server-wait", "0"});
    EXPECT_EQ(run.nExit, 0) << run.strErr << run.strOut;
    EXPECT_EQ(run.strOut.rfind("Activating UpdateBootServer\nBoot server on\nConnecting to", 0), 0u)
        << run.strOut;
    EXPECT_TRUE(Contains(run.strOut, "Erase addr=1FC00000\n"));
    EXPECT_TRUE(Contains(run.strOut, "Erase addr=1D000000\n"));
    EXPECT_TRUE(run.strOut.ends_with("End\nDisabling UpdateBootServer\nBoot server off\n"));
    ExpectNoPassword(run);
}

TEST_F(CliJobs, FramesAndWebRequestsThroughSocks5Proxy) {
    ASSERT_TRUE(StartSim({"--http", "127.0.0.44", "--tcp", "127.0.0.44:0"}));
    const int nProxyPort = FreeTcpPort();
    // The proxy runs as a separate process on a free port and is killed after the runs.
    const int pid =
        SpawnProcess({"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(nProxyPort)});
    ASSERT_GT(pid, 0);
    const std::string strImage = Image({{0x1D010000, RandomBytes(0x1000, 5)}});
    // microsocks may not listen yet on the first try.
    _RUNRESULT run;
    // Up to 50 tries while the output shows "Post error", i.e. the proxy is not listening yet. The
    // last run is the one checked.
    for (int i = 0; i < 50; ++i) {
        run = Cli({"program", strImage, "--version", "0", "--port", m_sim.Tcp(), "--proxy",
                   "127.0.0.1:" + std::to_string(nProxyPort), "--post-reset", "--http-reset-wait",
                   "0"});
        if (!Contains(run.strOut, "Post error"))
            break;
    }
    KillProcess(pid);
    EXPECT_EQ(run.nExit, 0) << run.strErr << run.strOut;
    EXPECT_EQ(run.strOut.rfind("Post Reset\nReset OK\nConnecting to", 0), 0u) << run.strOut;
    ExpectNoPassword(run);
}

struct FaultCase {
    const char* pszOption;
    const char* pszValue;
    const char* pszError; // what stderr must show
};

class CliFaults : public CliJobs, public ::testing::WithParamInterface<FaultCase> {};

// Each simulator fault must give exit 1, its message on stderr and no success text. Stdout still
// ends with End.
TEST_P(CliFaults, FailWithTheMessageAndNoSuccess) {
    ASSERT_TRUE(StartSim({"--tcp", "127.0.0.1:0", GetParam().pszOption, GetParam().pszValue}));
    const std::string strImage = Image({{0x1D010000, RandomBytes(0x2000, 6)}});
    const _RUNRESULT run = Cli({"program", strImage, "--version", "0", "--port", m_sim.Tcp()});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(Contains(run.strErr, GetParam().pszError)) << run.strErr;
    EXPECT_FALSE(Contains(run.strErr, "completed successfully")) << run.strErr;
    EXPECT_TRUE(run.strOut.ends_with("End\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, CliFaults,
    ::testing::Values(FaultCase{"--fault-busy-write", "2", "Write Error: ->170\n"},
                      FaultCase{"--fault-no-reply", "3", "Write Error: ->1460\n"},
                      FaultCase{"--fault-corrupt", "1D011234", "Compare Error"},
                      FaultCase{"--fault-disconnect", "4", "Write Error: ->"}));

TEST_F(CliJobs, CtrlCStopsCleanlyAndSwitchesTheBootServerOff) {
    // A slow line, so the job is surely still writing when interrupted.
    ASSERT_TRUE(
        StartSim({"--http", "127.0.0.45", "--tcp", "127.0.0.45:0", "--throttle-bps", "50000"}));
    // 0x14000 bytes at 50000 bps keep the write running long enough to be interrupted.
    const std::string strImage = Image({{0x1D000000, RandomBytes(0x14000, 7)}});
    CChildProcess child;
    ASSERT_TRUE(
        child.Start({kCli, "program", strImage, "--version", "3", "--port", m_sim.Tcp(),
                     "--boot-server-wait", "0"},
                    {"XDG_CONFIG_HOME=" + m_config.Path(), "QUORVEL_BOARD_PASSWORD=" + kPassword}));
    // The interrupt comes after the second row's write. The job must then skip verifying, log End
    // and still switch the boot server off.
    ASSERT_TRUE(child.WaitForOutput("Write addr=1D000200\n"));
    child.Signal(SIGINT);
    const _RUNRESULT run = child.Finish();
    EXPECT_EQ(run.nExit, 1);
    EXPECT_FALSE(Contains(run.strOut, "Verifing"));
    EXPECT_TRUE(run.strOut.ends_with("End\nDisabling UpdateBootServer\nBoot server off\n"))
        << run.strOut;
}

TEST_F(CliJobs, UsageErrors) {
    // Usage errors exit 2: a missing file, a negative wait, an option the CLI does not have, and a
    // dump range whose end is below its start.
    EXPECT_EQ(Cli({"program"}).nExit, 2);
    EXPECT_EQ(Cli({"read-id", "--reset-wait", "-5"}).nExit, 2);
    EXPECT_EQ(Cli({"read-id", "--password", "x"}).nExit, 2); // no such option, on purpose
    EXPECT_EQ(Cli({"dump", "--from", "1D010000", "--to", "1D000000", "-o", "x.hex"}).nExit, 2);
}

TEST_F(CliJobs, InvalidAddressEndsBeforeConnecting) {
    // An address without a port exits 1 with only the two address lines, before any connect.
    const _RUNRESULT run = Cli({"read-id", "--port", "boardwithoutport"});
    EXPECT_EQ(run.nExit, 1);
    EXPECT_EQ(run.strOut, "Invalid host name: boardwithoutport\nUse host:port\n");
}

} // namespace
