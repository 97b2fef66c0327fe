#include "portio/PortIO_Com.h"

#include "platform/LastError.h"

namespace {
BOOL NotSupported() {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
} // namespace

BOOL CPortIO_Com::EnumProperty(const _PROPDESC**, BOOL) { return FALSE; }
BOOL CPortIO_Com::GetProperty(int, VARIANT*) { return FALSE; }
BOOL CPortIO_Com::SetPropertyByName(const wchar_t*, VARIANT) { return FALSE; }
BOOL CPortIO_Com::SetProperty(int, VARIANT) { return FALSE; }
BOOL CPortIO_Com::OpenFromString(const wchar_t*) { return NotSupported(); }
BOOL CPortIO_Com::Open() { return NotSupported(); }
void CPortIO_Com::Close() {}
int CPortIO_Com::Read(BYTE*, DWORD) { return NotSupported(); }
BOOL CPortIO_Com::ReadBlock(BYTE*, DWORD, DWORD) { return NotSupported(); }
BOOL CPortIO_Com::Write(const BYTE*, DWORD) { return NotSupported(); }
BOOL CPortIO_Com::WaitForData(DWORD) { return NotSupported(); }
BOOL CPortIO_Com::SetReceiver(RECEIVEPROC, void*, RECVERRORPROC, void*) { return NotSupported(); }
BOOL CPortIO_Com::IsOpen() { return NotSupported(); }
HEVENT CPortIO_Com::GetDataEvent() { return nullptr; }
