// The WaitForData request protocol and the receiver thread, on a real pipe
// port: time-outs keep the request armed, Close aborts waits, pauses and
// resumes are counted.
#include "PipeTestHelpers.h"

#include "platform/Event.h"
#include "platform/LastError.h"
#include "portio/PortIO_All.h"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Receive handler state: reads what arrived and signals each call.
struct CReceiver {
    std::atomic<int> nCalls{0};
    std::string strData; // only touched by the receiver thread until joined
    CEvent evCalled{false};
};

int OnReceive(CPortIO* pPort, void* pContext) {
    auto* r = static_cast<CReceiver*>(pContext);
    BYTE buf[64];
    int n = pPort->Read(buf, sizeof buf);
    r->strData.append(reinterpret_cast<const char*>(buf), n > 0 ? n : 0);
    ++r->nCalls;
    r->evCalled.Set();
    return 0;
}

class ReceiverTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_port.OpenFromString(m_pipes.Config().c_str())); }

    CPipePair m_pipes;
    CPortIO_All m_port;
    CReceiver m_receiver;
};

} // namespace

TEST_F(ReceiverTest, TimeOutKeepsTheRequestArmed) {
    EXPECT_FALSE(m_port.WaitForData(0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_FALSE(m_port.WaitForData(20));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    HEVENT hData = m_port.GetDataEvent();
    ASSERT_NE(hData, nullptr);
    EXPECT_FALSE(hData->IsSet());

    m_pipes.Send("A");
    // The watcher answers the request made by the first wait.
    EXPECT_EQ(hData->Wait(10000), WAIT_OBJECT_0);
    SetLastError(1);
    EXPECT_TRUE(m_port.WaitForData(0));
    EXPECT_EQ(GetLastError(), 0u);
    BYTE b;
    EXPECT_EQ(m_port.Read(&b, 1), 1);
    EXPECT_FALSE(m_port.WaitForData(0)) << "the answer was taken; a new request waits again";
}

TEST_F(ReceiverTest, CloseDuringAWaitAborts) {
    std::atomic<DWORD> dwError{0};
    std::atomic<BOOL> bResult{TRUE};
    std::thread waiter([&] {
        bResult = m_port.WaitForData(INFINITE);
        dwError = GetLastError();
    });
    m_port.Close();
    waiter.join();
    EXPECT_FALSE(bResult.load());
    EXPECT_EQ(dwError.load(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST(PortWait, APortNeverOpenedDoesNotWaitForever) {
    CPortIO_All port;
    port.SetProperty(PROP_IOTYPE, VariantFromInt(IOTYPE_PIPE));
    EXPECT_FALSE(port.WaitForData(INFINITE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST_F(ReceiverTest, HandlerRunsForEachArrival) {
    EXPECT_TRUE(m_port.SetReceiver(OnReceive, &m_receiver, nullptr, nullptr));
    m_pipes.Send("one");
    ASSERT_EQ(m_receiver.evCalled.Wait(10000), WAIT_OBJECT_0);
    m_pipes.Send("two");
    ASSERT_EQ(m_receiver.evCalled.Wait(10000), WAIT_OBJECT_0);
    m_port.Close();
    EXPECT_EQ(m_receiver.strData, "onetwo");
}

TEST_F(ReceiverTest, PausesAndResumesAreCounted) {
    ASSERT_TRUE(m_port.SetReceiver(OnReceive, &m_receiver, nullptr, nullptr));
    // A pause returns once the receiver has paused.
    EXPECT_TRUE(m_port.SetReceiver(RECEIVER_PAUSE, nullptr, nullptr, nullptr));
    EXPECT_TRUE(m_port.SetReceiver(RECEIVER_PAUSE, nullptr, nullptr, nullptr));
    m_pipes.Send("x");
    // The data is there, but the paused receiver does not take it.
    ASSERT_TRUE(m_port.WaitForData(10000));
    EXPECT_TRUE(m_port.SetReceiver(RECEIVER_RESUME, nullptr, nullptr, nullptr));
    ASSERT_TRUE(m_port.WaitForData(10000));
    EXPECT_EQ(m_receiver.nCalls.load(), 0) << "one pause is still pending";
    EXPECT_TRUE(m_port.SetReceiver(RECEIVER_RESUME, nullptr, nullptr, nullptr));
    ASSERT_EQ(m_receiver.evCalled.Wait(10000), WAIT_OBJECT_0);
    m_port.Close();
    EXPECT_EQ(m_receiver.strData, "x");
}

TEST_F(ReceiverTest, APauseBeforeTheHandlerDelaysTheThread) {
    EXPECT_FALSE(m_port.SetReceiver(RECEIVER_PAUSE, nullptr, nullptr, nullptr));
    EXPECT_FALSE(m_port.SetReceiver(OnReceive, &m_receiver, nullptr, nullptr))
        << "stored, but no thread while a pause is counted";
    EXPECT_TRUE(m_port.SetReceiver(RECEIVER_RESUME, nullptr, nullptr, nullptr));
    m_pipes.Send("y");
    ASSERT_EQ(m_receiver.evCalled.Wait(10000), WAIT_OBJECT_0);
    m_port.Close();
    EXPECT_EQ(m_receiver.strData, "y");
}

TEST_F(ReceiverTest, CloseWakesAPausedReceiver) {
    ASSERT_TRUE(m_port.SetReceiver(OnReceive, &m_receiver, nullptr, nullptr));
    ASSERT_TRUE(m_port.SetReceiver(RECEIVER_PAUSE, nullptr, nullptr, nullptr));
    m_port.Close(); // joins the receiver: returns only if it woke and ended
    EXPECT_EQ(m_receiver.nCalls.load(), 0);
    EXPECT_FALSE(m_port.SetReceiver(OnReceive, &m_receiver, nullptr, nullptr))
        << "a closed port starts no receiver";
}

TEST_F(ReceiverTest, PausingAReceiverThatEndedDoesNotHang) {
    ASSERT_TRUE(m_port.SetReceiver(OnReceive, &m_receiver, nullptr, nullptr));
    // The end of the input ends the watcher and with it the receiver.
    m_pipes.CloseToPort();
    EXPECT_FALSE(m_port.WaitForData(10000));
    EXPECT_TRUE(m_port.SetReceiver(RECEIVER_PAUSE, nullptr, nullptr, nullptr))
        << "the ended receiver stays recorded until Close";
}

namespace {
// Closes the port from inside the handler, on the receiver thread.
int CloseFromHandler(CPortIO* pPort, void* pContext) {
    pPort->Close();
    static_cast<CEvent*>(pContext)->Set();
    return 0;
}
} // namespace

TEST_F(ReceiverTest, CloseOnTheReceiverThreadItself) {
    CEvent evClosed(true);
    ASSERT_TRUE(m_port.SetReceiver(CloseFromHandler, &evClosed, nullptr, nullptr));
    m_pipes.Send("bye");
    ASSERT_EQ(evClosed.Wait(10000), WAIT_OBJECT_0);
    EXPECT_FALSE(m_port.IsOpen());
    // Close on this thread joins the receiver that closed, before evClosed goes.
    m_port.Close();
}
