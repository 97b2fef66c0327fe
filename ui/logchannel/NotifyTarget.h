// Where the log channel's notifier delivers "text is waiting": the blocking
// hand-off to the consumer's thread (on Windows, SendMessage to a window).
#pragma once

#include "platform/Types.h"

class CNotifyTarget {
public:
    // Called on the notifier thread. Delivers the notification to the
    // consumer's thread and returns once the consumer has handled it, so at
    // most one notification is outstanding. Returns false at once when the
    // target can no longer take notifications; the notifier then ends.
    virtual bool Send(UINT uMsg, UINT_PTR wParam, INT_PTR lParam) = 0;

protected:
    ~CNotifyTarget() = default;
};
