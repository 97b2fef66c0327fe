// Serial device port on a Linux tty (termios).
//
// "ComName" names the device: "COMn" is /dev/ttyS(n-1), a name beginning
// with '/' is a device path used as it stands. The device is opened for this
// port alone, in raw mode with the line of the properties; DTR and RTS are
// raised while it is open. Reads, writes and the watcher's wait for input all
// wait in poll() together with the port's stop event, so Close from another
// thread ends them at once with ERROR_OPERATION_ABORTED.
//
// Errors, besides those of CPortIO: ERROR_FILE_NOT_FOUND for a missing
// device, ERROR_BUSY when another opener holds it, ERROR_INVALID_PARAMETER
// for line settings Linux cannot carry out (1.5 stop bits among them; the
// message of the error says which), ERROR_INVALID_DATA for a framing, parity
// or overrun error the driver counted, ERROR_GEN_FAILURE when the device went
// away (unplugged adapter, hung-up line).
#pragma once

#include "platform/Lock.h"
#include "portio/PortIO.h"
#include "portio/PortWorker.h"

#include <atomic>
#include <string>

class CPortIO_Com : public CPortIO {
public:
    CPortIO_Com();
    ~CPortIO_Com() override; // closes the port

    BOOL EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) override;
    BOOL GetProperty(int nId, VARIANT* pValue) override;
    BOOL SetPropertyByName(const wchar_t* pszName, VARIANT value) override;
    // Ids 1 to 8. Line changes take effect at the next Open, except id 8,
    // which changes the parity of an open line at once.
    BOOL SetProperty(int nId, VARIANT value) override;
    // name[:baud[:byte size[:parity[:stop bits[:input buffer[:output buffer]]]]]]
    BOOL OpenFromString(const wchar_t* pszConfig) override;
    BOOL Open() override;
    void Close() override;
    // Returns what is waiting, or waits for the first byte (or Close). 0 on
    // failure.
    int Read(BYTE* pBuffer, DWORD dwLength) override;
    // Stops at the first failed wait or read.
    BOOL ReadBlock(BYTE* pBuffer, DWORD dwLength, DWORD dwTimeout) override;
    // Waits while the driver's output buffer is full; Close ends the wait.
    BOOL Write(const BYTE* pBuffer, DWORD dwLength) override;
    BOOL WaitForData(DWORD dwTimeout) override;
    BOOL SetReceiver(RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC pfnError,
                     void* pErrorContext) override;
    BOOL IsOpen() override;
    HEVENT GetDataEvent() override;

private:
    static DWORD CommEventThread(void* pParam);
    ReadyCheck CheckReady();
    bool LineErrorSeen(int fd);
    // The error a wait that saw the stop event reports.
    DWORD StopError() const;

    // Properties.
    std::wstring m_strComName;
    int m_nBaud = 9600;
    int m_nByteSize = 8;
    int m_nParity = 0;
    int m_nStop = 0;
    int m_nRxBuff = 4096; // kept for the property; a tty has fixed buffers
    int m_nTxBuff = 4096;

    // The open device, -1 when closed. Closed only under the close, read and
    // write locks, after the watcher has ended.
    std::atomic<int> m_fdDevice{-1};
    // The watcher's answer for the current round: 0 data, ERROR_INVALID_DATA
    // a line error; its exit code once it has ended.
    std::atomic<DWORD> m_dwStatus{0};
    // Set when the device went away; reported instead of ERROR_OPERATION_ABORTED.
    std::atomic<DWORD> m_dwDeviceFailure{0};
    // Line errors the driver had counted at the last look (watcher only).
    bool m_bCountsErrors = false;
    DWORD m_dwErrorCount = 0;

    CRecursiveLock m_lockRead;
    CRecursiveLock m_lockWrite;
    CRecursiveLock m_lockClose;
    CPortWorker m_worker;
};
