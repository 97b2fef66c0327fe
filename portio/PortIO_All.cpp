/*
 * Holds one concrete port in m_pPort and forwards each operation to it, answering only the IOType
 * property itself. Setting IOType closes and replaces the concrete port and hands it the monitor
 * kept in the base class. That happens whether IOType is set by id, by name, or through
 * OpenFromString, which takes it from the first config field. Property enumeration runs through
 * the front's own table and then the concrete port's, coordinated by two file-scope atomics that
 * every instance shares.
 */
#include "portio/PortIO_All.h"

#include "platform/LastError.h"
#include "portio/PortIO_Com.h"
#include "portio/PortIO_Pipe.h"
#include "portio/PortIO_Socket.h"
#include "portio/PortProperties.h"

#include <atomic>

namespace {

const _PROPDESC g_propAll[] = {
    {L"IOType", PROP_IOTYPE, VT_INT, nullptr},
    {nullptr, 0, VT_NULL, nullptr},
};

// Cursor of EnumPropertyTable over g_propAll; being file-scope, it is one position shared by all
// fronts.
std::atomic<int> g_nEnumAll{0};
// Whether the next enumeration step of the concrete port starts its table over.
std::atomic<bool> g_bEnumPortFirst{true};

// The COM test comes first, so "COM3" and "/dev/ttyUSB0" give serial, "pipe" or "PIPE" give pipe,
// and any other first field, such as a host name, gives socket.
int IOTypeOfField(const std::wstring& strField) {
    if (StartsWithNoCase(strField, L"COM") || strField.front() == L'/')
        return IOTYPE_COM;
    if (StartsWithNoCase(strField, L"PIP"))
        return IOTYPE_PIPE;
    return IOTYPE_SOCKET;
}

} // namespace

CPortIO_All::~CPortIO_All() {
    if (m_pPort)
        m_pPort->Close();
}

// Once the own table is exhausted, exchange hands TRUE to the concrete port exactly once after
// each restart: the call after IOType starts the port's table, and later calls continue it.
BOOL CPortIO_All::EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) {
    if (bFirst)
        g_bEnumPortFirst.store(true);
    if (EnumPropertyTable(g_propAll, g_nEnumAll, ppDesc, bFirst))
        return TRUE;
    if (!m_pPort)
        return FALSE;
    return m_pPort->EnumProperty(ppDesc, g_bEnumPortFirst.exchange(false));
}

BOOL CPortIO_All::GetProperty(int nId, VARIANT* pValue) {
    if (nId == PROP_IOTYPE) {
        *pValue = VariantFromInt(m_nIOType);
        return TRUE;
    }
    return m_pPort ? m_pPort->GetProperty(nId, pValue) : FALSE;
}

BOOL CPortIO_All::SetPropertyByName(const wchar_t* pszName, VARIANT value) {
    if (SetPropertyByNameInTable(this, g_propAll, pszName, value))
        return TRUE;
    return m_pPort ? m_pPort->SetPropertyByName(pszName, std::move(value)) : FALSE;
}

BOOL CPortIO_All::SetProperty(int nId, VARIANT value) {
    if (nId != PROP_IOTYPE)
        return m_pPort ? m_pPort->SetProperty(nId, std::move(value)) : FALSE;
    int nType = VariantToInt(value);
    m_nIOType = nType;
    if (m_pPort) {
        // The old port is dropped even when the type is unchanged, so setting the same IOType
        // again discards its configuration.
        m_pPort->Close();
        m_pPort.reset();
    }
    switch (nType) {
    case IOTYPE_COM:
        m_pPort = std::make_unique<CPortIO_Com>();
        break;
    case IOTYPE_SOCKET:
        m_pPort = std::make_unique<CPortIO_Socket>();
        break;
    case IOTYPE_PIPE:
        m_pPort = std::make_unique<CPortIO_Pipe>();
        break;
    default:
        break;
    }
    // Uses the monitor stored in the base class by SetMonitor, so a port created later still
    // reports.
    if (m_pPort && m_pfnMonitor)
        m_pPort->SetMonitor(m_pMonitorUser, m_pfnMonitor);
    return TRUE;
}

BOOL CPortIO_All::OpenFromString(const wchar_t* pszConfig) {
    std::vector<std::wstring> fields = ConfigFields(pszConfig);
    if (fields.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    SetPropertyByName(L"IOType", VariantFromInt(IOTypeOfField(fields.front())));
    return m_pPort ? m_pPort->OpenFromString(pszConfig) : FALSE;
}

BOOL CPortIO_All::Open() {
    return m_pPort ? m_pPort->Open() : FALSE;
}

void CPortIO_All::Close() {
    if (m_pPort)
        m_pPort->Close();
}

int CPortIO_All::Read(BYTE* pBuffer, DWORD dwLength) {
    return m_pPort ? m_pPort->Read(pBuffer, dwLength) : 0;
}

BOOL CPortIO_All::ReadBlock(BYTE* pBuffer, DWORD dwLength, DWORD dwTimeout) {
    return m_pPort ? m_pPort->ReadBlock(pBuffer, dwLength, dwTimeout) : FALSE;
}

BOOL CPortIO_All::Write(const BYTE* pBuffer, DWORD dwLength) {
    return m_pPort ? m_pPort->Write(pBuffer, dwLength) : FALSE;
}

BOOL CPortIO_All::WaitForData(DWORD dwTimeout) {
    return m_pPort ? m_pPort->WaitForData(dwTimeout) : FALSE;
}

BOOL CPortIO_All::SetReceiver(RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC pfnError,
                              void* pErrorContext) {
    return m_pPort ? m_pPort->SetReceiver(pfnReceive, pContext, pfnError, pErrorContext) : FALSE;
}

BOOL CPortIO_All::IsOpen() {
    return m_pPort ? m_pPort->IsOpen() : FALSE;
}

HEVENT CPortIO_All::GetDataEvent() {
    return m_pPort ? m_pPort->GetDataEvent() : nullptr;
}

void CPortIO_All::SetMonitor(void* pUser, MONITORPROC pfnMonitor) {
    CPortIO::SetMonitor(pUser, pfnMonitor);
    if (m_pPort)
        m_pPort->SetMonitor(pUser, pfnMonitor);
}
