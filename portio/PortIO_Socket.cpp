#include "portio/PortIO_Socket.h"

#include "platform/LastError.h"

namespace {
BOOL NotSupported() {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
} // namespace

BOOL CPortIO_Socket::EnumProperty(const _PROPDESC**, BOOL) { return FALSE; }
BOOL CPortIO_Socket::GetProperty(int, VARIANT*) { return FALSE; }
BOOL CPortIO_Socket::SetPropertyByName(const wchar_t*, VARIANT) { return FALSE; }
BOOL CPortIO_Socket::SetProperty(int, VARIANT) { return FALSE; }
BOOL CPortIO_Socket::OpenFromString(const wchar_t*) { return NotSupported(); }
BOOL CPortIO_Socket::Open() { return NotSupported(); }
void CPortIO_Socket::Close() {}
int CPortIO_Socket::Read(BYTE*, DWORD) {
    NotSupported();
    return -1;
}
BOOL CPortIO_Socket::ReadBlock(BYTE*, DWORD, DWORD) { return NotSupported(); }
BOOL CPortIO_Socket::Write(const BYTE*, DWORD) { return NotSupported(); }
BOOL CPortIO_Socket::WaitForData(DWORD) { return NotSupported(); }
BOOL CPortIO_Socket::SetReceiver(RECEIVEPROC, void*, RECVERRORPROC, void*) { return NotSupported(); }
BOOL CPortIO_Socket::IsOpen() { return NotSupported(); }
HEVENT CPortIO_Socket::GetDataEvent() { return nullptr; }
