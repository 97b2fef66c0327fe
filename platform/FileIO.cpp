#include "FileIO.h"

#include "LastError.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

// Blocks SIGPIPE on the calling thread for its scope; a SIGPIPE raised in
// between is taken off the thread's pending set before the old mask returns,
// so it never reaches the process's handler.
class CSigPipeBlock {
public:
    CSigPipeBlock() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_bWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~CSigPipeBlock() {
        if (m_bRaised && !m_bWasPending) {
            const timespec zero{0, 0};
            while (sigtimedwait(&m_set, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    void Raised() { m_bRaised = true; }

private:
    sigset_t m_set, m_old;
    bool m_bWasPending = false;
    bool m_bRaised = false;
};

} // namespace

bool WriteAllNoSignal(int fd, const BYTE* pBuffer, DWORD dwLength) {
    CSigPipeBlock block;
    DWORD dwDone = 0;
    while (dwDone < dwLength) {
        ssize_t n = write(fd, pBuffer + dwDone, dwLength - dwDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            if (err == EPIPE)
                block.Raised();
            SetLastError(Win32FromErrno(err));
            return false;
        }
        dwDone += static_cast<DWORD>(n);
    }
    return true;
}
