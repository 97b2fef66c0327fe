/*
 * Checks the port thread registry. StartPortThread returns an id that GetPortThreadHandle turns
 * into a handle. JoinPortThread waits for the thread, hands back its exit code and drops the
 * record, while a handle taken before the join stays usable. Each worker blocks on its own Gate
 * event, so the test decides when it ends and can see it still running first.
 */
#include "portio/PortThreads.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

namespace {

struct Gate {
    CEvent evGo{true};
    DWORD dwResult = 0;
};

DWORD WaitForGate(void* p) {
    auto* g = static_cast<Gate*>(p);
    // Blocks until the test sets evGo, so the thread is known to be alive while its handle reports
    // STILL_ACTIVE. Its return value becomes the exit code.
    g->evGo.Wait(INFINITE);
    return g->dwResult;
}

} // namespace

TEST(PortThreads, StartRecordJoinForget) {
    Gate gate;
    gate.dwResult = 42;
    DWORD id = StartPortThread(WaitForGate, &gate);
    ASSERT_NE(id, NO_THREAD_ID);
    HTHREAD hThread = GetPortThreadHandle(id);
    ASSERT_TRUE(hThread);
    EXPECT_EQ(hThread->Id(), id);
    EXPECT_EQ(hThread->ExitCode(), STILL_ACTIVE);

    gate.evGo.Set();
    DWORD dwExit = 0;
    JoinPortThread(id, &dwExit);
    EXPECT_EQ(dwExit, 42u);
    EXPECT_FALSE(GetPortThreadHandle(id)) << "a joined thread is forgotten";
    EXPECT_EQ(hThread->ExitCode(), 42u) << "a handle taken earlier stays usable";

    dwExit = 7;
    JoinPortThread(id, &dwExit); // already joined: returns at once
    JoinPortThread(NO_THREAD_ID, &dwExit);
    JoinPortThread(id, nullptr);
    EXPECT_EQ(dwExit, 7u) << "an unknown id leaves the exit code alone";
}

TEST(PortThreads, RecordsSeveralThreadsIndependently) {
    Gate first, second;
    first.dwResult = 1;
    second.dwResult = 2;
    DWORD id1 = StartPortThread(WaitForGate, &first);
    DWORD id2 = StartPortThread(WaitForGate, &second);
    // Both threads are still blocked on their gates here, so both records exist at once.
    ASSERT_NE(id1, id2);
    second.evGo.Set();
    DWORD dwExit = 0;
    JoinPortThread(id2, &dwExit);
    EXPECT_EQ(dwExit, 2u);
    EXPECT_TRUE(GetPortThreadHandle(id1)) << "removing a record keeps the others";
    first.evGo.Set();
    JoinPortThread(id1, &dwExit);
    EXPECT_EQ(dwExit, 1u);
}
