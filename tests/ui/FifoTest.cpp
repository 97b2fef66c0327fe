/*
 * Exercises the CFifo ring buffer through its writer and reader: capacity and wrap-around,
 * blocking on both sides, release on Close, and the notifier thread that tells a consumer when
 * data has arrived.
 */
#include "ui/logchannel/FifoReader.h"
#include "ui/logchannel/FifoWriter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

TEST(Fifo, HoldsOneLessThanItsSlotsAndWraps) {
    CFifo<wchar_t> fifo(8);
    CFifoWriter writer(fifo);
    CFifoReader reader(fifo);
    EXPECT_TRUE(fifo.IsEmpty());
    EXPECT_EQ(CFifo<wchar_t>().GetSize(), 32768);

    EXPECT_EQ(writer.Put(0, L"x"), 0);
    EXPECT_EQ(writer.Put(5, L"abcde"), 5);
    wchar_t buf[8] = {};
    EXPECT_EQ(reader.Get(5, buf), 5);
    EXPECT_EQ(std::wstring(buf, 5), L"abcde");
    EXPECT_TRUE(fifo.IsEmpty());

    // Eight slots hold at most 7 characters, and this Put starts 5 slots in, so it runs past the
    // end of the storage.
    EXPECT_EQ(writer.Put(7, L"1234567"), 7); // wraps past the end of the storage
    EXPECT_TRUE(fifo.IsFull());
    EXPECT_EQ(fifo.GetCount(), 7);
    EXPECT_EQ(reader.Get(7, buf), 7);
    EXPECT_EQ(std::wstring(buf, 7), L"1234567");
    EXPECT_TRUE(fifo.IsEmpty());
    // After the drain, m_nNext is expected to sit one Advance step past m_nHead.
    EXPECT_EQ(fifo.m_nNext.load(), fifo.Advance(fifo.m_nHead.load()));
}

TEST(Fifo, WriterWaitsForRoomAndReaderForData) {
    CFifo<wchar_t> fifo(8);
    CFifoWriter writer(fifo);
    CFifoReader reader(fifo);
    std::wstring strSent;
    for (int i = 0; i < 100; ++i)
        strSent += static_cast<wchar_t>(L'A' + i % 26);

    int nStored = 0;
    // Putting 100 characters into 7 usable slots returns only once the reader has taken at least
    // 93; the loop reads 3 at a time over 34 calls, and the last call takes the single character
    // at index 99.
    std::thread producer([&] { nStored = writer.Put(100, strSent.c_str()); });
    std::wstring strGot(100, L'\0');
    // Small pieces: the writer fills the FIFO and waits for each drain.
    for (int n = 0; n < 100; n += 3)
        ASSERT_EQ(reader.Get(std::min(3, 100 - n), &strGot[n]), std::min(3, 100 - n));
    producer.join();
    EXPECT_EQ(nStored, 100);
    EXPECT_EQ(strGot, strSent);
}

TEST(Fifo, ClosingReleasesAWaitingWriter) {
    CFifo<wchar_t> fifo(8);
    CFifoWriter writer(fifo);
    ASSERT_EQ(writer.Put(7, L"0123456"), 7);
    // The FIFO is full: the second writer waits until the close, or finds it
    // closed; either way it stores nothing and returns.
    int nStored = -1;
    std::thread producer([&] { nStored = writer.Put(3, L"789"); });
    fifo.Close();
    producer.join();
    EXPECT_EQ(nStored, 0);
}

namespace {
// Consumer thread of a bare reader: counts and drains every notification.
class CDrainTarget : public CNotifyTarget {
public:
    explicit CDrainTarget(CFifoReader& reader) : m_reader(reader) {}
    // Runs on the notifier thread and takes whatever count is queued at that moment, so one call
    // may collect several Puts.
    bool Send(UINT uMsg, UINT_PTR, INT_PTR) override {
        std::lock_guard lock(m_mutex);
        m_uMsg = uMsg;
        const int n = m_reader.m_pFifo->GetCount();
        std::wstring strPiece(static_cast<size_t>(n), L'\0');
        m_reader.Get(n, strPiece.data());
        m_strGot += strPiece;
        m_cond.notify_all();
        return true;
    }
    // Waits on the mutex that Send holds, so m_strGot is never read while a drain is appending to
    // it.
    bool WaitFor(size_t nChars) {
        std::unique_lock lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(10),
                               [&] { return m_strGot.size() >= nChars; });
    }
    CFifoReader& m_reader;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::wstring m_strGot;
    UINT m_uMsg = 0;
};
} // namespace

TEST(Fifo, NotifierDeliversUntilStopped) {
    CFifo<wchar_t> fifo;
    CFifoWriter writer(fifo);
    CFifoReader reader(fifo);
    CDrainTarget target(reader);
    // With a target set, UpdateNotifier starts the notifier thread; with the target cleared, it
    // stops the thread and resets m_pThread.
    reader.m_hWndTarget = &target;
    reader.m_uMsg = 1025;
    EXPECT_TRUE(reader.UpdateNotifier());
    std::thread* pFirst = reader.m_pThread.get();
    EXPECT_TRUE(reader.UpdateNotifier()); // already running: no second thread
    EXPECT_EQ(reader.m_pThread.get(), pFirst);

    writer.Put(6, L"hello\n");
    ASSERT_TRUE(target.WaitFor(6));
    writer.Put(4, L"end\n");
    ASSERT_TRUE(target.WaitFor(10));
    EXPECT_EQ(target.m_strGot, L"hello\nend\n");
    // The message value set on the reader reaches Send unchanged.
    EXPECT_EQ(target.m_uMsg, 1025u);

    reader.m_hWndTarget = nullptr;
    EXPECT_TRUE(reader.UpdateNotifier());
    EXPECT_EQ(reader.m_pThread, nullptr);
}
