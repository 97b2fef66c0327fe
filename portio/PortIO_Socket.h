// Socket port.
#pragma once

#include "portio/PortIO.h"

class CPortIO_Socket : public CPortIO {
public:
    CPortIO_Socket() = default;
    ~CPortIO_Socket() override = default;

    BOOL EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) override;
    BOOL GetProperty(int nId, VARIANT* pValue) override;
    BOOL SetPropertyByName(const wchar_t* pszName, VARIANT value) override;
    BOOL SetProperty(int nId, VARIANT value) override;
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
};
