/*
 * Serial port on a tty descriptor: properties sit in members until Open configures the line,
 * publishes the descriptor in m_fdDevice and starts a watcher thread through m_worker. The watcher
 * runs CheckReady, which records in m_dwStatus whether input or a line error is waiting, and
 * WaitForData reads that status after the worker's wait. Read and Write treat EAGAIN as a cue to
 * poll the descriptor together with the stop event, each under its own lock. Close signals stop
 * before taking any lock, so blocked readers, writers and the watcher wake before the descriptor
 * is closed.
 */
#include "portio/PortIO_Com.h"

#include "platform/LastError.h"
#include "portio/PortProperties.h"
#include "portio/SerialLine.h"

#include <cerrno>
#include <cwctype>
#include <poll.h>
#include <unistd.h>

namespace {

const _PROPVALUE g_parityValues[] = {{L"None", 0}, {L"Odd", 1},   {L"Even", 2},
                                     {L"Mark", 3}, {L"Space", 4}, {nullptr, 0}};
const _PROPVALUE g_stopValues[] = {{L"1", 0}, {L"1.5", 1}, {L"2", 2}, {nullptr, 0}};

// Row order is the enumeration order; PROP_PARITY_NOW has no row, so it is reachable by id only.
const _PROPDESC g_comProperties[] = {
    {L"ComName", PROP_COMNAME, VT_BSTR, nullptr},
    {L"Baud", PROP_BAUD, VT_INT, nullptr},
    {L"ByteSize", PROP_BYTESIZE, VT_INT, nullptr},
    {L"Parity", PROP_PARITY, VT_BSTR, g_parityValues},
    {L"Stop", PROP_STOP, VT_BSTR, g_stopValues},
    {L"RxBuff", PROP_RXBUFF, VT_INT, nullptr},
    {L"TxBuff", PROP_TXBUFF, VT_INT, nullptr},
    {nullptr, 0, VT_NULL, nullptr},
};

std::atomic<int> g_nComCursor{0};

// Parity from a property value: a text by its first letter, anything else as
// a number. false for a text that names no parity.
bool ParityFromValue(const VARIANT& value, int& nParity) {
    // Numbers are taken unchecked, so 7 is stored as well; for text, "even" gives 2 through 'E'
    // and "x" gives false.
    if (value.vt != VT_BSTR) {
        nParity = VariantToInt(value);
        return true;
    }
    if (value.bstrVal.empty())
        return false;
    switch (std::towupper(value.bstrVal[0])) {
    case L'N':
        nParity = 0;
        return true;
    case L'O':
        nParity = 1;
        return true;
    case L'E':
        nParity = 2;
        return true;
    case L'M':
        nParity = 3;
        return true;
    case L'S':
        nParity = 4;
        return true;
    default:
        return false;
    }
}

// An enumerated property as the caller asks for it: its value name when the
// caller's VARIANT holds text, else the code.
void PutEnumerated(VARIANT* pValue, const _PROPVALUE* pValues, int nCode) {
    const wchar_t* pszName = PropertyValueName(pValues, nCode);
    // The caller states the form it wants by the type it stored in *pValue before the call; a code
    // with no name, such as a numeric 7, comes back as a number.
    if (pValue->vt == VT_BSTR && pszName)
        *pValue = VariantFromText(pszName);
    else
        *pValue = VariantFromInt(nCode);
}

} // namespace

CPortIO_Com::CPortIO_Com() : m_worker(this, true) {}

CPortIO_Com::~CPortIO_Com() {
    Close();
}

BOOL CPortIO_Com::EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) {
    return EnumPropertyTable(g_comProperties, g_nComCursor, ppDesc, bFirst);
}

BOOL CPortIO_Com::GetProperty(int nId, VARIANT* pValue) {
    switch (nId) {
    case PROP_COMNAME:
        *pValue = VariantFromText(m_strComName);
        return TRUE;
    case PROP_BAUD:
        *pValue = VariantFromInt(m_nBaud);
        return TRUE;
    case PROP_BYTESIZE:
        *pValue = VariantFromInt(m_nByteSize);
        return TRUE;
    case PROP_PARITY:
        PutEnumerated(pValue, g_parityValues, m_nParity);
        return TRUE;
    case PROP_STOP:
        PutEnumerated(pValue, g_stopValues, m_nStop);
        return TRUE;
    case PROP_RXBUFF:
        *pValue = VariantFromInt(m_nRxBuff);
        return TRUE;
    case PROP_TXBUFF:
        *pValue = VariantFromInt(m_nTxBuff);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CPortIO_Com::SetPropertyByName(const wchar_t* pszName, VARIANT value) {
    return SetPropertyByNameInTable(this, g_comProperties, pszName, value);
}

BOOL CPortIO_Com::SetProperty(int nId, VARIANT value) {
    switch (nId) {
    case PROP_COMNAME:
        m_strComName = VariantToText(value);
        return TRUE;
    case PROP_BAUD:
        m_nBaud = VariantToInt(value);
        return TRUE;
    case PROP_BYTESIZE:
        m_nByteSize = VariantToInt(value);
        return TRUE;
    case PROP_RXBUFF:
        m_nRxBuff = VariantToInt(value);
        return TRUE;
    case PROP_TXBUFF:
        m_nTxBuff = VariantToInt(value);
        return TRUE;
    case PROP_PARITY:
    case PROP_PARITY_NOW: {
        int nParity = 0;
        if (!ParityFromValue(value, nParity))
            return FALSE;
        m_nParity = nParity;
        // m_nParity is updated for both ids, so the next Open uses the new parity too.
        if (nId == PROP_PARITY_NOW) {
            // Applied to the open line under the close lock, so the device
            // cannot be closed underneath; the outcome is not reported.
            CScopedLock lock(m_lockClose);
            // Close exchanges the descriptor only while holding m_lockClose, so it stays open
            // between this load and the call.
            int fd = m_fdDevice.load();
            if (fd >= 0)
                SetSerialParity(fd, m_nParity);
        }
        return TRUE;
    }
    case PROP_STOP: {
        int nStop = 0;
        // Text must be one of the table's names, so "1.5" gives 1 and "3" is refused, while a
        // number is stored as it stands.
        if (value.vt == VT_BSTR) {
            if (!FindPropertyValue(g_stopValues, value.bstrVal, &nStop))
                return FALSE;
        } else {
            nStop = VariantToInt(value);
        }
        m_nStop = nStop;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

BOOL CPortIO_Com::OpenFromString(const wchar_t* pszConfig) {
    // Position i of the config text sets fields[i]; text fields keep names such as "Even" usable,
    // and the rest go through WtoI.
    static const struct {
        const wchar_t* pszName;
        bool bText;
    } fields[] = {{L"ComName", true}, {L"Baud", false},   {L"ByteSize", false}, {L"Parity", true},
                  {L"Stop", true},    {L"RxBuff", false}, {L"TxBuff", false}};
    const std::vector<std::wstring> values = ConfigFields(pszConfig);
    // Extra fields are ignored and missing ones keep their values: "COM2:19200" sets only the name
    // and the baud.
    for (size_t i = 0; i < values.size() && i < std::size(fields); ++i) {
        VARIANT value =
            fields[i].bText ? VariantFromText(values[i]) : VariantFromInt(WtoI(values[i]));
        // A refused field ends here without opening, but the fields before it stay set.
        if (!SetPropertyByName(fields[i].pszName, value))
            return FALSE;
    }
    return Open();
}

BOOL CPortIO_Com::Open() {
    Close();
    m_worker.PrepareOpen();
    m_dwStatus = 0;
    m_dwDeviceFailure = 0;
    if (m_strComName.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    int fd = OpenSerialDevice(SerialDevicePath(m_strComName));
    if (fd < 0)
        return FALSE;
    _SERIALLINE line;
    line.nBaud = m_nBaud;
    line.nByteSize = m_nByteSize;
    line.nParity = m_nParity;
    line.nStop = m_nStop;
    if (!ConfigureSerialLine(fd, line)) {
        // Saved before ::close, which could otherwise overwrite the error to be reported.
        DWORD dwError = GetLastError();
        ::close(fd);
        if (!SerialLineProblem().empty())
            SetLastErrorDetail(dwError, SerialLineProblem());
        else
            SetLastError(dwError);
        return FALSE;
    }
    // The error baseline is taken below, so errors counted before this Open are never reported; if
    // the driver gives no count, m_bCountsErrors stays false and line errors are never reported.
    SetSerialModemLines(fd, true);
    FlushSerialBuffers(fd);
    m_bCountsErrors = ReadSerialErrorCount(fd, m_dwErrorCount);
    m_fdDevice = fd;
    // Without a watcher the port still reads and writes; every wait for data
    // then times out.
    m_worker.StartWatcher(CommEventThread, this);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void CPortIO_Com::Close() {
    // Stop is signalled before any lock is taken, so a Read or Write blocked in poll while holding
    // its lock wakes and releases it.
    m_worker.SignalClose();
    CScopedLock lockClose(m_lockClose);
    m_worker.JoinWatcher();
    m_worker.JoinReceiver(&lockClose);
    // A second Close finds -1 here and leaves, so the destructor after an explicit Close does
    // nothing more.
    if (m_fdDevice.load() < 0)
        return;
    // Readers and writers of other threads have seen stop and let go.
    CScopedLock lockRead(m_lockRead);
    CScopedLock lockWrite(m_lockWrite);
    int fd = m_fdDevice.exchange(-1);
    if (fd >= 0) {
        SetSerialModemLines(fd, false);
        ::close(fd);
    }
}

// After CheckReady saw a hang-up this is ERROR_GEN_FAILURE; after a plain Close it is
// ERROR_OPERATION_ABORTED.
DWORD CPortIO_Com::StopError() const {
    DWORD dwFailure = m_dwDeviceFailure.load();
    return dwFailure ? dwFailure : ERROR_OPERATION_ABORTED;
}

int CPortIO_Com::Read(BYTE* pBuffer, DWORD dwLength) {
    CScopedLock lock(m_lockRead);
    const int fd = m_fdDevice.load();
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Without this, a zero-length read() would return 0 and be taken for a lost line.
    if (dwLength == 0) {
        SetLastError(ERROR_SUCCESS);
        return 0;
    }
    for (;;) {
        ssize_t n = ::read(fd, pBuffer, dwLength);
        if (n > 0) {
            SetLastError(ERROR_SUCCESS);
            Monitor(1, pBuffer, static_cast<DWORD>(n));
            return static_cast<int>(n);
        }
        if (n == 0 || errno == EIO) {
            // A tty reads end-of-file or EIO once its line has gone away.
            SetLastError(ERROR_GEN_FAILURE);
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            FailErrno();
            return 0;
        }
        // Index 0 is the stop event and 1 the descriptor; on readiness the loop reads again.
        DWORD dwWait = WaitForEvents({&m_worker.m_evStop}, INFINITE, fd, POLLIN);
        if (dwWait == WAIT_OBJECT_0) {
            SetLastError(StopError());
            return 0;
        }
        if (dwWait != WAIT_OBJECT_0 + 1) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
}

// Each round waits up to dwTimeout afresh, so 10 bytes arriving as 4 then 6 can take up to twice
// dwTimeout; a line error makes WaitForData fail and ends the block.
BOOL CPortIO_Com::ReadBlock(BYTE* pBuffer, DWORD dwLength, DWORD dwTimeout) {
    if (m_fdDevice.load() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD dwDone = 0;
    while (dwDone < dwLength) {
        if (!WaitForData(dwTimeout))
            return FALSE;
        int n = Read(pBuffer + dwDone, dwLength - dwDone);
        if (n <= 0)
            return FALSE;
        dwDone += static_cast<DWORD>(n);
    }
    return TRUE;
}

BOOL CPortIO_Com::Write(const BYTE* pBuffer, DWORD dwLength) {
    CScopedLock lock(m_lockWrite);
    const int fd = m_fdDevice.load();
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD dwDone = 0;
    while (dwDone < dwLength) {
        ssize_t n = ::write(fd, pBuffer + dwDone, dwLength - dwDone);
        if (n > 0) {
            dwDone += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 falls through to the wait, as EAGAIN does.
        if (n < 0 && errno != EAGAIN)
            return FailErrno();
        // The driver's buffer is full: wait until it takes more, or Close.
        DWORD dwWait = WaitForEvents({&m_worker.m_evStop}, INFINITE, fd, POLLOUT);
        if (dwWait == WAIT_OBJECT_0) {
            SetLastError(StopError());
            return FALSE;
        }
        if (dwWait != WAIT_OBJECT_0 + 1) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // The monitor sees the whole buffer once, and only after every byte was taken.
    Monitor(0, pBuffer, dwLength);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CPortIO_Com::WaitForData(DWORD dwTimeout) {
    WaitOutcome outcome = m_worker.ArmAndWait(dwTimeout);
    CScopedLock lock(m_worker.LockWait());
    switch (outcome) {
    case WaitOutcome::Data: {
        DWORD dwStatus = m_dwStatus.load();
        SetLastError(dwStatus);
        // Data and a line error both clear the worker's armed state; any other status, such as the
        // watcher's exit code, leaves it set. A line error returns FALSE with ERROR_INVALID_DATA.
        if (dwStatus == ERROR_SUCCESS || dwStatus == ERROR_INVALID_DATA)
            m_worker.ClearArmed();
        return dwStatus == ERROR_SUCCESS;
    }
    case WaitOutcome::Stop:
        SetLastError(StopError());
        return FALSE;
    // A pause reports TRUE with ERROR_OPERATION_ABORTED, so only the last error tells it apart
    // from data.
    case WaitOutcome::Pause:
        SetLastError(ERROR_OPERATION_ABORTED);
        return TRUE;
    case WaitOutcome::Timeout:
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    // Failed returns FALSE without setting a last error here.
    case WaitOutcome::Failed:
        break;
    }
    return FALSE;
}

BOOL CPortIO_Com::SetReceiver(RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC pfnError,
                              void* pErrorContext) {
    return m_worker.SetReceiver(m_fdDevice.load() >= 0, pfnReceive, pContext, pfnError,
                                pErrorContext);
}

BOOL CPortIO_Com::IsOpen() {
    SetLastError(ERROR_SUCCESS);
    return m_fdDevice.load() >= 0;
}

HEVENT CPortIO_Com::GetDataEvent() {
    return &m_worker.m_evDataReady;
}

DWORD CPortIO_Com::CommEventThread(void* pParam) {
    auto* pThis = static_cast<CPortIO_Com*>(pParam);
    // The second lambda stores the watcher's exit code in m_dwStatus, where WaitForData then finds
    // it.
    return pThis->m_worker.RunWatcher([pThis] { return pThis->CheckReady(); },
                                      [pThis](DWORD dwExit) { pThis->m_dwStatus = dwExit; });
}

// True only when the driver's count moved since the last look, and the baseline follows it:
// baseline 3 and count 5 give true and baseline 5, and the next look at 5 gives false.
bool CPortIO_Com::LineErrorSeen(int fd) {
    DWORD dwCount = 0;
    if (!m_bCountsErrors || !ReadSerialErrorCount(fd, dwCount) || dwCount == m_dwErrorCount)
        return false;
    m_dwErrorCount = dwCount;
    return true;
}

// Runs on the watcher thread while the device is open (Close joins the watcher
// before it closes the device). Reads no data: it only finds out that Read
// will return at once.
ReadyCheck CPortIO_Com::CheckReady() {
    const int fd = m_fdDevice.load();
    if (fd < 0)
        return ReadyCheck::Failed;
    for (;;) {
        // Errors are checked before queued bytes, so a round with both reports ERROR_INVALID_DATA.
        if (LineErrorSeen(fd)) {
            m_dwStatus = ERROR_INVALID_DATA;
            return ReadyCheck::Ready;
        }
        int nQueued = SerialInputQueue(fd);
        if (nQueued > 0) {
            m_dwStatus = ERROR_SUCCESS;
            return ReadyCheck::Ready;
        }
        short nRevents = 0;
        DWORD dwWait = WaitForEvents({&m_worker.m_evStop}, INFINITE, fd, POLLIN, &nRevents);
        if (dwWait == WAIT_OBJECT_0)
            return ReadyCheck::Stopped;
        if (dwWait != WAIT_OBJECT_0 + 1) {
            SetLastError(ERROR_INVALID_HANDLE);
            return ReadyCheck::Failed;
        }
        // With a hang-up and bytes left, the loop returns Ready for them. Only once the queue is
        // empty is m_dwDeviceFailure set, which StopError then reports instead of
        // ERROR_OPERATION_ABORTED.
        if (nRevents & (POLLHUP | POLLERR | POLLNVAL)) {
            if (SerialInputQueue(fd) > 0)
                continue; // hand out what is left before reporting the loss
            m_dwDeviceFailure = ERROR_GEN_FAILURE;
            return ReadyCheck::Failed;
        }
        // After poll reports input the error count is checked again, so an error that came with
        // this input is reported as ERROR_INVALID_DATA.
        if (!LineErrorSeen(fd)) {
            m_dwStatus = ERROR_SUCCESS;
            return ReadyCheck::Ready;
        }
        m_dwStatus = ERROR_INVALID_DATA;
        return ReadyCheck::Ready;
    }
}
