/*
 * Checks the pipe port through the CPortIO_All front. Covered are configuration texts of the form
 * pipe:input:output, bytes both ways over real pipes, time-outs, and descriptors kept or released
 * across Open and Close. Also covered are end of input, a vanished reader, Close from another
 * thread ending blocked calls, and a round trip through a spawned cat. CPipePair supplies the
 * pipes, and WaitUntilBlockedInPoll makes sure a reader thread is really blocked before the test
 * closes the port.
 */
#include "PipeTestHelpers.h"

#include "platform/LastError.h"
#include "portio/PortIO_All.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

// posix_spawnp is given this process's environment so the child can find cat on its PATH.
extern char** environ;

namespace {

// Descriptor properties of the pipe port read back as VT_UI4.
DWORD PropertyUI4(CPortIO& port, int nId) {
    VARIANT v;
    EXPECT_TRUE(port.GetProperty(nId, &v));
    EXPECT_EQ(v.vt, VT_UI4);
    return v.ulVal;
}

std::string AsString(const BYTE* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace

TEST(PipePort, CarriesBytesBothWays) {
    CPipePair pipes;
    CPortIO_All port;
    ASSERT_TRUE(port.OpenFromString(pipes.Config().c_str())) << GetLastError();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(GetLastError(), 0u);

    const BYTE request[] = {0x55, 0x03, 0x00, 0xE0, 0x6D, 0x00};
    ASSERT_TRUE(port.Write(request, sizeof request));
    // The six bytes, including the trailing zero, reach the other pipe unchanged.
    EXPECT_EQ(pipes.Receive(6), AsString(request, 6));

    // A reply that arrives in two pieces is gathered by ReadBlock.
    pipes.Send("he");
    // The second piece is sent from another thread while ReadBlock may already be waiting. The
    // read must gather 2 + 4 bytes into one block.
    std::thread sender([&] { pipes.Send("llo!"); });
    BYTE reply[6];
    EXPECT_TRUE(port.ReadBlock(reply, sizeof reply, 5000));
    sender.join();
    EXPECT_EQ(AsString(reply, 6), "hello!");

    // A zero time-out with no data fails with ERROR_TIMEOUT.
    EXPECT_FALSE(port.ReadBlock(reply, 1, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

TEST(PipePort, ConfigurationTexts) {
    CPortIO_All port;
    // pipes is not pipe, so the open is refused, even though such a text still selects the pipe
    // port type.
    EXPECT_FALSE(port.OpenFromString(L"pipes:0:1")) << "the first field must be pipe";
    EXPECT_FALSE(port.IsOpen());

    // Field names are case-insensitive, and stdin and stdout mean descriptors 0 and 1.
    ASSERT_TRUE(port.OpenFromString(L"PIPE:StdIn:STDOUT"));
    EXPECT_EQ(PropertyUI4(port, PROP_INPIPE), 0u);
    EXPECT_EQ(PropertyUI4(port, PROP_OUTPIPE), 1u);
    port.Close();

    // A missing third field is descriptor 0; the port still opens.
    CPipePair pipes;
    std::wstring text = L"pipe:" + std::to_wstring(pipes.m_fdPortIn);
    ASSERT_TRUE(port.OpenFromString(text.c_str()));
    EXPECT_EQ(PropertyUI4(port, PROP_INPIPE), static_cast<DWORD>(pipes.m_fdPortIn));
    EXPECT_EQ(PropertyUI4(port, PROP_OUTPIPE), 0u);
    port.Close();
}

TEST(PipePort, CloseForgetsTheDescriptors) {
    CPipePair pipes;
    CPortIO_All port;
    ASSERT_TRUE(port.OpenFromString(pipes.Config().c_str()));
    port.Close();
    // After Close the input reads 0xFFFFFFFF, the same value a fresh pipe port reports. Open then
    // fails with ERROR_INVALID_HANDLE.
    EXPECT_EQ(PropertyUI4(port, PROP_INPIPE), 0xFFFFFFFFu);
    SetLastError(0);
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // The input is given as text and the output as an int; both forms are accepted. Open succeeds
    // only once both are set.
    port.SetProperty(PROP_INPIPE, VariantFromText(std::to_wstring(pipes.m_fdPortIn)));
    EXPECT_FALSE(port.Open()) << "the output is still unset";
    port.SetProperty(PROP_OUTPIPE, VariantFromInt(pipes.m_fdPortOut));
    EXPECT_TRUE(port.Open());
    port.Close();
    port.Close(); // harmless on a closed port
}

TEST(PipePort, ReopeningAnOpenPortLeaksNothing) {
    CPipePair pipes;
    const int nBefore = OpenDescriptorCount();
    {
        CPortIO_All port;
        ASSERT_TRUE(port.OpenFromString(pipes.Config().c_str()));
        const int nOpen = OpenDescriptorCount();
        // Each Open on an already open port opens it again. The count checked below must stay
        // where the first open left it.
        ASSERT_TRUE(port.Open());
        ASSERT_TRUE(port.Open());
        EXPECT_EQ(PropertyUI4(port, PROP_INPIPE), static_cast<DWORD>(pipes.m_fdPortIn));
        EXPECT_EQ(OpenDescriptorCount(), nOpen) << "the earlier duplicate and watcher are gone";
        pipes.Send("z");
        BYTE b;
        EXPECT_TRUE(port.ReadBlock(&b, 1, 5000));
        EXPECT_EQ(b, 'z');
    }
    // Destroying the port brings the count back to its starting value, while the pair's own
    // descriptors remain usable.
    EXPECT_EQ(OpenDescriptorCount(), nBefore);
    pipes.Send("still mine"); // the given descriptors stay open
}

TEST(PipePort, OpeningABadDescriptorFails) {
    CPortIO_All port;
    // 987 is not an open descriptor in the test, so the open fails with ERROR_INVALID_HANDLE and
    // the port stays closed.
    EXPECT_FALSE(port.OpenFromString(L"pipe:987:1"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(port.IsOpen());
}

TEST(PipePort, EndOfInputEndsWaitsAndReads) {
    CPipePair pipes;
    CPortIO_All port;
    ASSERT_TRUE(port.OpenFromString(pipes.Config().c_str()));
    pipes.Send("ab");
    pipes.CloseToPort();
    BYTE buf[4];
    // What was sent before the end is still delivered, then the read fails.
    EXPECT_FALSE(port.ReadBlock(buf, sizeof buf, 5000));
    EXPECT_EQ(AsString(buf, 2), "ab");
    // After end of input, a wait fails with ERROR_OPERATION_ABORTED rather than with a time-out.
    EXPECT_FALSE(port.WaitForData(5000));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST(PipePort, WritingToAGoneReaderFailsWithoutASignal) {
    CPipePair pipes;
    CPortIO_All port;
    ASSERT_TRUE(port.OpenFromString(pipes.Config().c_str()));
    // Closing the only read end makes the port's write fail with ERROR_BROKEN_PIPE. The test
    // process survives it, so no SIGPIPE ended it.
    close(pipes.m_fdFromPort);
    pipes.m_fdFromPort = -1;
    const BYTE data[] = {1, 2, 3};
    EXPECT_FALSE(port.Write(data, sizeof data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST(PipePort, CloseFromAnotherThreadEndsARead) {
    CPipePair pipes;
    CPortIO_All port;
    ASSERT_TRUE(port.OpenFromString(pipes.Config().c_str()));
    std::promise<pid_t> tid;
    auto reader = std::async(std::launch::async, [&] {
        tid.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
        BYTE b;
        int n = port.Read(&b, 1);
        return std::make_pair(n, GetLastError());
    });
    ASSERT_TRUE(WaitUntilBlockedInPoll(tid.get_future().get()));
    port.Close();
    auto [n, dwError] = reader.get();
    // Close from the main thread makes the blocked Read return 0 and set ERROR_OPERATION_ABORTED.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dwError, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST(PipePort, CloseFromAnotherThreadEndsAWait) {
    CPipePair pipes;
    CPortIO_All port;
    ASSERT_TRUE(port.OpenFromString(pipes.Config().c_str()));
    std::promise<pid_t> tid;
    auto waiter = std::async(std::launch::async, [&] {
        tid.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
        BYTE b[4];
        BOOL bOk = port.ReadBlock(b, sizeof b, INFINITE);
        return std::make_pair(bOk, GetLastError());
    });
    ASSERT_TRUE(WaitUntilBlockedInPoll(tid.get_future().get()));
    port.Close();
    auto [bOk, dwError] = waiter.get();
    EXPECT_FALSE(bOk);
    // The infinite ReadBlock ends with FALSE and the same error once Close runs.
    EXPECT_EQ(dwError, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

// The port as a child process sees it: its standard input and output are
// pipes to a real `cat`, which echoes what the port writes.
TEST(PipePort, TalksToAChildProcess) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads what the port writes and writes what the port reads.
    int toChild[2], fromChild[2];
    // O_CLOEXEC keeps the parent's ends out of the child. The dup2 actions still place the child's
    // ends on 0 and 1, because a dup2 copy does not keep the flag.
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    pid_t pid;
    char arg0[] = "cat";
    char* argv[] = {arg0, nullptr};
    ASSERT_EQ(posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends, so closing toChild[1] later is the only thing keeping
    // cat's input open.
    close(toChild[0]);
    close(fromChild[1]);

    CPortIO_All port;
    std::wstring text =
        L"pipe:" + std::to_wstring(fromChild[0]) + L":" + std::to_wstring(toChild[1]);
    ASSERT_TRUE(port.OpenFromString(text.c_str()));
    const BYTE frame[] = {0x55, 0x01, 0x02, 0x03, 0x04, 0x05};
    // Each round writes a frame and expects cat to echo the same six bytes back within 5000 ms.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(port.Write(frame, sizeof frame));
        BYTE echo[sizeof frame] = {};
        ASSERT_TRUE(port.ReadBlock(echo, sizeof echo, 5000)) << GetLastError();
        EXPECT_EQ(AsString(echo, sizeof echo), AsString(frame, sizeof frame));
    }
    port.Close();
    close(toChild[1]); // cat sees the end of its input and exits
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // cat must have exited normally with status 0 after its input ended.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fromChild[0]);
}
