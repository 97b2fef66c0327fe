// A port over two descriptors that already exist: an input it reads from and
// an output it writes to, such as the process's standard input and output or
// the ends of pipes a parent process let this process inherit. The port
// neither creates nor closes them; it reads through its own duplicate of the
// input (close-on-exec), made by Open and closed by Close.
//
// Configuration text: "pipe":input:output, input "stdin" or a decimal
// descriptor, output "stdout" or a decimal descriptor.
//
// Close forgets both descriptors: set "InPipe" and "OutPipe" again before the
// next Open. Read, ReadBlock and Write take no lock of their own: one thread
// may read while another writes, but two threads must not read at once. Close
// from another thread wakes a waiting Read or ReadBlock (ERROR_OPERATION_ABORTED).
#pragma once

#include "platform/Lock.h"
#include "portio/PortIO.h"
#include "portio/PortWorker.h"

#include <atomic>

class CPortIO_Pipe : public CPortIO {
public:
    CPortIO_Pipe();
    ~CPortIO_Pipe() override;

    // Rows "InPipe", "OutPipe".
    BOOL EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) override;
    // 201, 202: the descriptor as VT_UI4 (0xFFFFFFFF when unset).
    BOOL GetProperty(int nId, VARIANT* pValue) override;
    BOOL SetPropertyByName(const wchar_t* pszName, VARIANT value) override;
    // 201: text "stdin" (any case) is descriptor 0, other text a decimal
    // descriptor; 202 likewise with "stdout" (1). TRUE. Other ids FALSE.
    BOOL SetProperty(int nId, VARIANT value) override;
    // First field must be "pipe" (any case), else FALSE; then 2nd and 3rd
    // field as "InPipe" and "OutPipe" (a missing field is descriptor 0), Open.
    BOOL OpenFromString(const wchar_t* pszConfig) override;
    // Needs both descriptors set (else FALSE, ERROR_INVALID_HANDLE); an open
    // port is closed first and keeps its descriptors. Duplicates the input
    // (failure: FALSE with the system's error) and starts the watcher.
    BOOL Open() override;
    void Close() override;
    // Waits until input is there (or Close: 0, ERROR_OPERATION_ABORTED), then
    // one read of at most dwLength bytes. The end of the input gives 0 with
    // ERROR_BROKEN_PIPE. The trace hook sees every read, also a failed one.
    int Read(BYTE* pBuffer, DWORD dwLength) override;
    // WaitForData(dwTimeout) and a read until dwLength bytes arrived; FALSE at
    // a failed wait or read (end of input: ERROR_BROKEN_PIPE). No trace.
    BOOL ReadBlock(BYTE* pBuffer, DWORD dwLength, DWORD dwTimeout) override;
    // Blocking writes until all bytes are out; FALSE with the system's error
    // (a reader that has gone: ERROR_BROKEN_PIPE, never a signal).
    BOOL Write(const BYTE* pBuffer, DWORD dwLength) override;
    BOOL WaitForData(DWORD dwTimeout) override;
    // Handler and context only.
    BOOL SetReceiver(RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC pfnError,
                     void* pErrorContext) override;
    // Last error 0; TRUE while the read duplicate exists.
    BOOL IsOpen() override;
    HEVENT GetDataEvent() override;

private:
    static DWORD PipeReadyThread(void* pParam);
    ReadyCheck CheckReady();
    // Waits for input or stop; true when input can be read.
    bool WaitReadable();
    // One read from the read duplicate; 0 with the last error set on failure.
    int ReadOnce(BYTE* pBuffer, DWORD dwLength);

    std::atomic<int> m_fdIn{-1};   // "InPipe", not owned
    std::atomic<int> m_fdOut{-1};  // "OutPipe", not owned
    std::atomic<int> m_fdRead{-1}; // duplicate of the input, owned
    // Held by a read and by Close around closing the duplicate, so Close never
    // closes a descriptor a read is using.
    CRecursiveLock m_lockRead;
    CPortWorker m_worker;
};
