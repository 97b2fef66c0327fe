/*
 * Checks the event and thread primitives: manual and auto-reset events, waits on several events at
 * once (optionally with a file descriptor polled alongside them), and threads that report their id
 * and exit code. Wait results follow the convention checked here: WAIT_OBJECT_0 plus the index of
 * what fired, or WAIT_TIMEOUT.
 */
#include "platform/Event.h"
#include "platform/LastError.h"
#include "platform/Thread.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>

#include <gtest/gtest.h>

TEST(Event, ManualResetStaysSignalledUntilReset) {
    // A first argument of true gives a manual-reset event, and it starts clear. Setting it twice
    // is the same as setting it once.
    CEvent ev(true);
    EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
    ev.Set();
    ev.Set();
    EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
    // The infinite wait returns at once because the earlier wait did not consume a manual-reset
    // signal.
    EXPECT_EQ(ev.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ev.IsSet());
    ev.Reset();
    EXPECT_FALSE(ev.IsSet());
    EXPECT_EQ(ev.Wait(10), WAIT_TIMEOUT);
}

TEST(Event, AutoResetReleasesOneWaitPerSignal) {
    // Auto-reset, and signalled from the start by the second argument. Each successful wait
    // consumes the signal, so exactly one wait succeeds.
    CEvent ev(false, true);
    EXPECT_TRUE(ev.IsSet()) << "IsSet does not consume the signal";
    EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
    ev.Set();
    ev.Set(); // two signals before a wait still release only one
    EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
}

TEST(Event, WaitForEventsGivesTheLowestSignalledIndex) {
    // a and c are manual-reset, b is auto-reset, and all three start clear.
    CEvent a(true), b(false), c(true);
    EXPECT_EQ(WaitForEvents({&a, &b, &c}, 0), WAIT_TIMEOUT);
    c.Set();
    b.Set();
    // b (index 1) and c (index 2) are both set, and the lowest signalled index wins. That wait
    // consumes b's auto-reset signal, so the next call reports c.
    EXPECT_EQ(WaitForEvents({&a, &b, &c}, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForEvents({&a, &b, &c}, 0), WAIT_OBJECT_0 + 2) << "b was auto-reset";
}

TEST(Event, WaitsTogetherWithADescriptor) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CEvent stop(true);
    short revents = 0;
    // The descriptor's result comes one past the last event. With a single event, a readable pipe
    // gives WAIT_OBJECT_0 + 1 and revents receives what poll reported.
    EXPECT_EQ(WaitForEvents({&stop}, 0, fds[0], POLLIN, &revents), WAIT_TIMEOUT);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(WaitForEvents({&stop}, INFINITE, fds[0], POLLIN, &revents), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(revents & POLLIN);
    stop.Set();
    EXPECT_EQ(WaitForEvents({&stop}, INFINITE, fds[0], POLLIN), WAIT_OBJECT_0)
        << "events come before the descriptor";
    // Closing the write end makes the read end report POLLHUP once the pending byte is read, even
    // though only POLLIN was asked for.
    close(fds[1]);
    stop.Reset();
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(WaitForEvents({&stop}, INFINITE, fds[0], POLLIN, &revents), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(revents & POLLHUP) << "a hang-up always counts";
    close(fds[0]);
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
    CEvent ev(false);
    HTHREAD hThread = CThread::Start(
        [](void* p) -> DWORD {
            static_cast<CEvent*>(p)->Set();
            return 0;
        },
        &ev);
    ASSERT_TRUE(hThread);
    // The thread may set the event before or after this wait begins, and both orders must give
    // WAIT_OBJECT_0.
    EXPECT_EQ(ev.Wait(INFINITE), WAIT_OBJECT_0);
    hThread->Join();
}

TEST(Thread, ReportsItsIdAndExitCode) {
    struct Shared {
        CEvent go{true};
        std::atomic<DWORD> dwSeenId{0};
    } shared;
    HTHREAD hThread = CThread::Start(
        [](void* p) -> DWORD {
            auto* s = static_cast<Shared*>(p);
            s->dwSeenId = GetCurrentThreadId();
            s->go.Wait(INFINITE);
            return 1234;
        },
        &shared);
    ASSERT_TRUE(hThread);
    // The thread is still blocked on go here, so ExitCode reports STILL_ACTIVE and its Ended event
    // is clear.
    EXPECT_EQ(hThread->ExitCode(), STILL_ACTIVE);
    EXPECT_FALSE(hThread->Ended().IsSet());
    shared.go.Set();
    EXPECT_EQ(hThread->Join(), 1234u);
    // The id the thread read for itself matches the id its handle reports.
    EXPECT_EQ(shared.dwSeenId.load(), hThread->Id());
    EXPECT_TRUE(hThread->Ended().IsSet());
    EXPECT_EQ(hThread->Join(), 1234u) << "a second join returns the same code";
    EXPECT_NE(GetCurrentThreadId(), hThread->Id());
    EXPECT_NE(GetCurrentThreadId(), 0u);
}
