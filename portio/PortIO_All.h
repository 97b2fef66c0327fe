// The front port: holds one concrete port chosen by its "IOType" property and
// forwards every operation to it, so a caller can keep one object and decide
// the kind of channel at run time.
//
// Without a concrete port (IOType 0 or unknown) the operations fail: BOOL
// results FALSE, Read 0, GetDataEvent null, Close does nothing; the last
// error is left alone. The front has no lock of its own: set "IOType" and
// configure the port before other threads use it.
#pragma once

#include "portio/PortIO.h"

#include <memory>

class CPortIO_All : public CPortIO {
public:
    CPortIO_All() = default;
    ~CPortIO_All() override; // closes and destroys the concrete port

    // Its own row "IOType" first, then the concrete port's rows.
    BOOL EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) override;
    // 301 gives the IO type as VT_INT; other ids go to the concrete port.
    BOOL GetProperty(int nId, VARIANT* pValue) override;
    // "IOType" (VT_INT) first, else the concrete port's table.
    BOOL SetPropertyByName(const wchar_t* pszName, VARIANT value) override;
    // 301: converts to int (throws CComError when it cannot), closes and
    // destroys the current port and creates a fresh one with default
    // properties: 1 serial, 2 socket, 3 pipe, other values none. Always TRUE.
    // Other ids go to the concrete port (FALSE without one).
    BOOL SetProperty(int nId, VARIANT value) override;
    // Chooses the port by the first field (ignoring case): "COM..." or a
    // device path beginning with "/" serial, "PIP..." pipe, anything else
    // socket; creates it and passes it the whole text. An empty text or
    // colons only: FALSE with ERROR_FILE_NOT_FOUND.
    BOOL OpenFromString(const wchar_t* pszConfig) override;
    BOOL Open() override;
    void Close() override;
    int Read(BYTE* pBuffer, DWORD dwLength) override;
    BOOL ReadBlock(BYTE* pBuffer, DWORD dwLength, DWORD dwTimeout) override;
    BOOL Write(const BYTE* pBuffer, DWORD dwLength) override;
    BOOL WaitForData(DWORD dwTimeout) override;
    BOOL SetReceiver(RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC pfnError,
                     void* pErrorContext) override;
    BOOL IsOpen() override;
    HEVENT GetDataEvent() override;
    // Stored here and handed to the concrete port, now and whenever a new one
    // is created.
    void SetMonitor(void* pUser, MONITORPROC pfnMonitor) override;

    // The concrete port, or null. Owned by the front.
    CPortIO* Port() const { return m_pPort.get(); }

private:
    std::unique_ptr<CPortIO> m_pPort;
    int m_nIOType = IOTYPE_NONE;
};
