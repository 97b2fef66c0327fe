// A log box without a window: a COutSink whose consumer is a plain thread
// with a task queue, standing in for a GUI event loop.
#pragma once

#include "ui/logchannel/OutSink.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CTestBox : public COutSink {
public:
    CTestBox() : m_consumer([this] { Run(); }) {}
    ~CTestBox() override {
        Close();
        Call([this] {
            std::lock_guard lock(m_mutex);
            m_bQuit = true;
        });
        m_consumer.join();
    }

    // Runs fn on the consumer thread and waits for it.
    void Call(const std::function<void()>& fn) {
        std::mutex done;
        std::condition_variable cond;
        bool bDone = false;
        Queue([&] {
            fn();
            std::lock_guard lock(done);
            bDone = true;
            cond.notify_all();
        });
        std::unique_lock lock(done);
        cond.wait(lock, [&] { return bDone; });
    }

    // The consumer stops taking tasks until Resume (the FIFO is not drained).
    void Pause() {
        Call([this] {
            std::lock_guard lock(m_mutex);
            m_bPaused = true;
        });
    }
    void Resume() {
        {
            std::lock_guard lock(m_mutex);
            m_bPaused = false;
        }
        m_cond.notify_all();
    }

    // Waits (up to 10 s) until the shown text satisfies pred.
    bool WaitForText(const std::function<bool(const std::wstring&)>& pred) {
        std::unique_lock lock(m_mutex);
        return m_shownChanged.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return pred(m_strShown); });
    }

    std::wstring Shown() {
        std::lock_guard lock(m_mutex);
        return m_strShown;
    }

    int m_nRefreshes = 0; // consumer thread

protected:
    bool PostNotification() override {
        Queue([this] { OnNotification(); });
        return true;
    }
    void Refresh() override {
        ++m_nRefreshes;
        std::lock_guard lock(m_mutex);
        m_strShown = m_lines.GetText();
        m_shownChanged.notify_all();
    }

private:
    void Queue(std::function<void()> fn) {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(fn));
        }
        m_cond.notify_all();
    }
    void Run() {
        std::unique_lock lock(m_mutex);
        while (!m_bQuit) {
            m_cond.wait(lock, [&] { return !m_tasks.empty() && !m_bPaused; });
            auto fn = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::condition_variable m_shownChanged;
    std::deque<std::function<void()>> m_tasks;
    std::wstring m_strShown;
    bool m_bPaused = false;
    bool m_bQuit = false;
    std::thread m_consumer;
};
