/*
 * Runs ppoll over the stop descriptor and every item, waiting no longer than the earliest item
 * deadline. Each round dispatches readiness first, then expired deadlines. Items added during a
 * round wait in m_vecAdded and join only at the top of the next round, which is also when finished
 * items are removed. This keeps vecPoll aligned with m_vecItems while callbacks run.
 */
#include "sim/EventLoop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

void CEventLoop::DropFinished() {
    // Finished items are removed before the new ones are merged in.
    std::erase_if(m_vecItems, [](const auto& pItem) { return pItem->Finished(); });
    for (auto& pItem : m_vecAdded)
        m_vecItems.push_back(std::move(pItem));
    m_vecAdded.clear();
}

bool CEventLoop::Run(int fdStop) {
    std::vector<pollfd> vecPoll;
    for (;;) {
        DropFinished();
        // Slot 0 is fdStop, and item i sits at slot i + 1.
        vecPoll.assign(1, pollfd{fdStop, POLLIN, 0});
        std::optional<Clock::time_point> tNext;
        for (const auto& pItem : m_vecItems) {
            vecPoll.push_back(pollfd{pItem->Fd(), pItem->Events(), 0});
            if (auto tItem = pItem->Deadline(); tItem && (!tNext || *tItem < *tNext))
                tNext = tItem;
        }

        timespec tsWait{};
        if (tNext) {
            // A deadline already past clamps to zero, so ppoll returns at once. With no deadline
            // at all, ppoll waits without limit.
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::max(*tNext - Clock::now(), Clock::duration::zero()));
            tsWait.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
            tsWait.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
        }
        if (::ppoll(vecPoll.data(), vecPoll.size(), tNext ? &tsWait : nullptr, nullptr) < 0) {
            // A signal interruption restarts the round.
            if (errno == EINTR)
                continue;
            return false;
        }
        // The stop descriptor is checked before the items, so stopping wins over pending work.
        if (vecPoll[0].revents)
            return true;

        for (std::size_t i = 0; i < m_vecItems.size(); ++i) {
            // An item finished by an earlier callback in this round is skipped.
            if (vecPoll[i + 1].revents && !m_vecItems[i]->Finished())
                m_vecItems[i]->OnReady(vecPoll[i + 1].revents);
        }
        const auto tNow = Clock::now();
        for (const auto& pItem : m_vecItems) {
            // Deadlines are checked every round, whether or not ppoll timed out.
            if (auto tItem = pItem->Deadline(); tItem && *tItem <= tNow && !pItem->Finished())
                pItem->OnDeadline(tNow);
        }
    }
}
