#include "TestBox.h"

#include "ui/logchannel/StdOut.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {
// Installs a box as the current sink for one test and takes it down after.
struct CInstalled {
    CInstalled() { g_pStdOut = &box; }
    ~CInstalled() { g_pStdOut = nullptr; }
    CTestBox box;
};
} // namespace

TEST(OutPrintf, WithoutSinkLogsNothing) {
    ASSERT_EQ(g_pStdOut.Get(), nullptr);
    EXPECT_EQ(OutPrintf(L"End\r\n"), 0);
}

TEST(OutPrintf, FormatsWideTextIntoTheBox) {
    CInstalled sink;
    EXPECT_EQ(OutPrintf(L""), 0);
    EXPECT_EQ(OutPrintf(L"Connecting to %ls\r\n", L"COM4"), 20);
    EXPECT_EQ(
        OutPrintf(L"Write addr=%08X %02d %u %d %X %04X\n", 0x1D010000u, 7, 42u, -1, 0xABu, 0x31C3u),
        37);
    // Text after an embedded 0 is not logged, yet counted.
    EXPECT_EQ(OutPrintf(L"ab%lccd\n", L'\0'), 6);
    EXPECT_EQ(OutPrintf(L"\n"), 1);
    ASSERT_TRUE(sink.box.WaitForText([](const std::wstring& s) { return s.ends_with(L"ab\r\n"); }));
    EXPECT_EQ(sink.box.Shown(),
              L"Connecting to COM4\r\nWrite addr=1D010000 07 42 -1 AB 31C3\r\nab\r\n");
}

TEST(OutSink, LongTextArrivesWholeWhileDrainedInPieces) {
    CInstalled sink;
    std::wstring strLong(100000, L'x');
    for (size_t i = 0; i < strLong.size(); i += 1000)
        strLong[i] = static_cast<wchar_t>(L'a' + (i / 1000) % 26);

    // Short lines from another thread, fewer than the box keeps.
    std::thread other([&] {
        for (int i = 0; i < 500; ++i)
            OutPrintf(L"-\n");
    });
    std::thread job([&] { EXPECT_EQ(OutPrintf(L"%ls\n", strLong.c_str()), 100001); });
    job.join();
    other.join();
    OutPrintf(L"done\n");
    ASSERT_TRUE(
        sink.box.WaitForText([](const std::wstring& s) { return s.ends_with(L"done\r\n"); }));

    // The long line sits in the box between other lines, in one piece.
    const std::wstring strShown = sink.box.Shown();
    const size_t nAt = strShown.find(strLong.substr(0, 1000));
    ASSERT_NE(nAt, std::wstring::npos);
    EXPECT_EQ(strShown.substr(nAt, strLong.size() + 2), strLong + L"\r\n");
    int nRefreshes = 0;
    sink.box.Call([&] { nRefreshes = sink.box.m_nRefreshes; });
    EXPECT_GT(nRefreshes, 3); // 100000 characters cannot pass a 32767-slot FIFO at once
}

TEST(OutSink, ClearKeepsTextStillQueued) {
    CInstalled sink;
    OutPrintf(L"old\n");
    ASSERT_TRUE(sink.box.WaitForText([](const std::wstring& s) { return s == L"old\r\n"; }));
    sink.box.Call([&] {
        OutPrintf(L"queued\n"); // in the FIFO, not yet drained
        sink.box.m_lines.Clear();
    });
    EXPECT_TRUE(sink.box.WaitForText([](const std::wstring& s) { return s == L"queued\r\n"; }));
}

namespace {
// Records every thread that delivered a notification.
class CCountingBox : public CTestBox {
public:
    ~CCountingBox() override { Close(); }
    std::set<std::thread::id> Notifiers() {
        std::lock_guard lock(m_mutex);
        return m_notifiers;
    }

protected:
    bool PostNotification() override {
        {
            std::lock_guard lock(m_mutex);
            m_notifiers.insert(std::this_thread::get_id());
        }
        return CTestBox::PostNotification();
    }

private:
    std::mutex m_mutex;
    std::set<std::thread::id> m_notifiers;
};
} // namespace

TEST(OutSink, ThreadsWritingFirstAtOnceStartOneNotifier) {
    for (int nRound = 0; nRound < 20; ++nRound) {
        CCountingBox box;
        std::atomic<int> nReady{0};
        std::vector<std::thread> writers;
        for (int i = 0; i < 4; ++i)
            writers.emplace_back([&, i] {
                ++nReady;
                while (nReady < 4)
                    std::this_thread::yield();
                box.Printf(L"writer %d\n", i);
            });
        for (auto& t : writers)
            t.join();
        ASSERT_TRUE(box.WaitForText(
            [](const std::wstring& s) { return std::count(s.begin(), s.end(), L'\n') == 4; }));
        ASSERT_EQ(box.Notifiers().size(), 1u) << "round " << nRound;
    }
}

// Taking a sink down while other threads keep logging: no call may still be
// inside the sink once it is gone (AddressSanitizer and ThreadSanitizer
// watch this), also when writers are blocked on a full FIFO that nobody
// drains any more.
TEST(OutSink, TakingTheSinkDownWaitsForWritersInFlight) {
    std::atomic<bool> bStop{false};
    std::atomic<long> nCalls{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 3; ++i)
        writers.emplace_back([&] {
            const std::wstring strLine(300, L'w');
            while (!bStop) {
                OutPrintf(L"%ls\r\n", strLine.c_str());
                ++nCalls;
            }
        });
    for (int nRound = 0; nRound < 30; ++nRound) {
        auto pBox = std::make_unique<CTestBox>();
        g_pStdOut = pBox.get();
        const long nBefore = nCalls;
        while (nCalls < nBefore + 20)
            std::this_thread::yield();
        if (nRound % 2)
            pBox->Pause(); // the FIFO fills and the writers block in it
        while (nRound % 2 && pBox->m_fifo.GetCount() < 32000)
            std::this_thread::yield();
        pBox->Close(); // leaves g_pStdOut, releases blocked writers
        EXPECT_EQ(g_pStdOut.Get(), nullptr);
        pBox->Resume();
        pBox.reset();
    }
    bStop = true;
    for (auto& t : writers)
        t.join();
}
