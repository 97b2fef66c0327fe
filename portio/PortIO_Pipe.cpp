/*
 * Port over two descriptors the caller already holds, named by number or as stdin and stdout. Open
 * duplicates the input descriptor with close-on-exec into m_fdRead, which every read and the
 * watcher's poll use. Write goes straight to m_fdOut and needs no Open. Close signals stop, joins
 * the watcher, closes the duplicate under the read lock, joins the receiver and forgets both
 * configured descriptors; the caller's own descriptors are not closed here.
 */
#include "portio/PortIO_Pipe.h"

#include "platform/FileIO.h"
#include "platform/LastError.h"
#include "portio/PortProperties.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

const _PROPDESC g_propPipe[] = {
    {L"InPipe", PROP_INPIPE, VT_BSTR, nullptr},
    {L"OutPipe", PROP_OUTPIPE, VT_BSTR, nullptr},
    {nullptr, 0, VT_NULL, nullptr},
};

std::atomic<int> g_nEnumPipe{0};

// "stdin"/"stdout" (any case) or a decimal descriptor.
int DescriptorOf(const std::wstring& strValue, const wchar_t* pszStandard, int fdStandard) {
    // "STDIN" gives STDIN_FILENO and "5" gives descriptor 5; other text is left to WtoI.
    return EqualsNoCase(strValue, pszStandard) ? fdStandard : WtoI(strValue);
}

} // namespace

CPortIO_Pipe::CPortIO_Pipe() : m_worker(this) {}

CPortIO_Pipe::~CPortIO_Pipe() {
    Close();
}

BOOL CPortIO_Pipe::EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) {
    return EnumPropertyTable(g_propPipe, g_nEnumPipe, ppDesc, bFirst);
}

BOOL CPortIO_Pipe::GetProperty(int nId, VARIANT* pValue) {
    if (nId != PROP_INPIPE && nId != PROP_OUTPIPE)
        return FALSE;
    // An unset descriptor, -1, reads back as 4294967295 after the DWORD cast.
    int fd = nId == PROP_INPIPE ? m_fdIn.load() : m_fdOut.load();
    *pValue = VariantFromUI4(static_cast<DWORD>(fd));
    return TRUE;
}

BOOL CPortIO_Pipe::SetPropertyByName(const wchar_t* pszName, VARIANT value) {
    return SetPropertyByNameInTable(this, g_propPipe, pszName, value);
}

BOOL CPortIO_Pipe::SetProperty(int nId, VARIANT value) {
    // Only stored: the input is used at the next Open, and the output at once by Write.
    if (nId == PROP_INPIPE)
        m_fdIn.store(DescriptorOf(VariantToText(value), L"stdin", STDIN_FILENO));
    else if (nId == PROP_OUTPIPE)
        m_fdOut.store(DescriptorOf(VariantToText(value), L"stdout", STDOUT_FILENO));
    else
        return FALSE;
    return TRUE;
}

BOOL CPortIO_Pipe::OpenFromString(const wchar_t* pszConfig) {
    std::vector<std::wstring> fields = ConfigFields(pszConfig);
    // Padding with empty fields keeps fields[1] and fields[2] in range for a text such as "pipe".
    fields.resize(std::max<size_t>(fields.size(), 3));
    // The whole first field must be "pipe" in any case; the front routes any "PIP..." here, so
    // "pipes" arrives and is refused.
    if (!EqualsNoCase(fields[0], L"pipe"))
        return FALSE;
    SetProperty(PROP_INPIPE, VariantFromText(fields[1]));
    SetProperty(PROP_OUTPIPE, VariantFromText(fields[2]));
    return Open();
}

BOOL CPortIO_Pipe::Open() {
    if (m_fdRead.load() >= 0) {
        // Reopening keeps the configured descriptors that Close forgets.
        int fdIn = m_fdIn.load(), fdOut = m_fdOut.load();
        Close();
        m_fdIn.store(fdIn);
        m_fdOut.store(fdOut);
    }
    if (m_fdIn.load() < 0 || m_fdOut.load() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reading from a duplicate lets Close end reads by closing it without closing the caller's
    // descriptor.
    int fdRead = fcntl(m_fdIn.load(), F_DUPFD_CLOEXEC, 0);
    if (fdRead < 0)
        return FailErrno();
    m_fdRead.store(fdRead);
    m_worker.PrepareOpen();
    // Without a watcher the port still works; every wait then times out.
    m_worker.StartWatcher(PipeReadyThread, this);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

void CPortIO_Pipe::Close() {
    m_worker.SignalClose();
    // The watcher and any read wait in poll() on the duplicate together with
    // stop, so they are gone before the descriptor is closed and its number
    // can be reused.
    m_worker.JoinWatcher();
    {
        // Taking the read lock waits out a ReadOnce still using the duplicate.
        CScopedLock lock(m_lockRead);
        int fd = m_fdRead.exchange(-1);
        if (fd >= 0)
            close(fd);
    }
    m_worker.JoinReceiver(nullptr);
    // Both are forgotten, so a later Open needs them set again; Open itself keeps them across its
    // own Close.
    m_fdIn.store(-1);
    m_fdOut.store(-1);
}

bool CPortIO_Pipe::WaitReadable() {
    short revents = 0;
    DWORD w = WaitForEvents({&m_worker.m_evStop}, INFINITE, m_fdRead.load(), POLLIN, &revents);
    if (w == WAIT_OBJECT_0) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return false;
    }
    return w == WAIT_OBJECT_0 + 1;
}

// Waiting in poll with stop first means read() runs only once data or end of input is there; a
// zero-length request still waits for input.
int CPortIO_Pipe::ReadOnce(BYTE* pBuffer, DWORD dwLength) {
    CScopedLock lock(m_lockRead);
    if (m_fdRead.load() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!WaitReadable())
        return 0;
    ssize_t n;
    do
        n = read(m_fdRead.load(), pBuffer, dwLength);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return FailErrno(), 0;
    if (n == 0 && dwLength > 0) {
        SetLastError(ERROR_BROKEN_PIPE); // the writing end has gone
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(n);
}

int CPortIO_Pipe::Read(BYTE* pBuffer, DWORD dwLength) {
    int n = ReadOnce(pBuffer, dwLength);
    // Data read by ReadBlock goes through ReadOnce and never reaches the monitor; only Read
    // reports it, even a count of 0.
    Monitor(1, pBuffer, static_cast<DWORD>(n));
    return n;
}

BOOL CPortIO_Pipe::ReadBlock(BYTE* pBuffer, DWORD dwLength, DWORD dwTimeout) {
    // When not open this returns FALSE without setting a last error.
    if (m_fdRead.load() < 0)
        return FALSE;
    DWORD dwDone = 0;
    while (dwDone < dwLength) {
        if (!WaitForData(dwTimeout))
            return FALSE;
        int n = ReadOnce(pBuffer + dwDone, dwLength - dwDone);
        if (n <= 0)
            return FALSE;
        dwDone += static_cast<DWORD>(n);
    }
    return TRUE;
}

BOOL CPortIO_Pipe::Write(const BYTE* pBuffer, DWORD dwLength) {
    int fd = m_fdOut.load();
    if (fd < 0)
        return FALSE;
    if (!WriteAllNoSignal(fd, pBuffer, dwLength))
        return FALSE;
    Monitor(0, pBuffer, dwLength);
    return TRUE;
}

BOOL CPortIO_Pipe::WaitForData(DWORD dwTimeout) {
    // Close signals stop before it closes the duplicate, as the direct wait needs.
    return m_worker.WaitForData(dwTimeout, true, m_fdRead.load());
}

// The error callback and its context are ignored; the worker gets nulls for them.
BOOL CPortIO_Pipe::SetReceiver(RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC, void*) {
    return m_worker.SetReceiver(m_fdRead.load() >= 0, pfnReceive, pContext, nullptr, nullptr);
}

BOOL CPortIO_Pipe::IsOpen() {
    SetLastError(ERROR_SUCCESS);
    return m_fdRead.load() >= 0;
}

HEVENT CPortIO_Pipe::GetDataEvent() {
    return &m_worker.m_evDataReady;
}

DWORD CPortIO_Pipe::PipeReadyThread(void* pParam) {
    auto* pSelf = static_cast<CPortIO_Pipe*>(pParam);
    // No exit-code callback is given, unlike the serial watcher.
    return pSelf->m_worker.RunWatcher([pSelf] { return pSelf->CheckReady(); });
}

// Each call blocks until stop or a poll result; a hang-up without POLLIN counts as Failed.
ReadyCheck CPortIO_Pipe::CheckReady() {
    short revents = 0;
    DWORD w = WaitForEvents({&m_worker.m_evStop}, INFINITE, m_fdRead.load(), POLLIN, &revents);
    if (w == WAIT_OBJECT_0)
        return ReadyCheck::Stopped;
    // Input, or the end of the input with data still to read.
    if (w == WAIT_OBJECT_0 + 1 && (revents & POLLIN))
        return ReadyCheck::Ready;
    return ReadyCheck::Failed;
}
