// A stop request for a running update job, and pauses that end early when it
// arrives. Stopping is cooperative: the job looks at the request between
// frames and leaves through its normal clean-up path (port closed, "End"
// logged, boot server switched off).
#pragma once

#include "platform/Types.h"

#include <condition_variable>
#include <mutex>

class CStopSignal {
public:
    // Asks the job to stop. Callable from any thread, also repeatedly.
    void Request();

    // Forgets an earlier request; called before a new job starts.
    void Clear();

    bool IsRequested() const;

    // Pauses dwMilliseconds, or less when a stop is requested meanwhile.
    // Returns true when the pause ended because of a stop request.
    bool WaitFor(DWORD dwMilliseconds);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cvStop;
    bool m_bStop = false;
};
