/*
 * Runs an IPv4 socket port as a TCP client (directly or through SOCKS5), a UDP endpoint tied to
 * one peer, or a TCP server with one client at a time. Properties are plain members, filled by
 * SetProperty or OpenFromString and read only when Open calls Connect, on the caller's thread or
 * on ConnectThread. Connect builds a non-blocking socket under the read and write locks, then
 * starts the watcher, whose CheckReady reports readiness and, for a server, accepts clients. Read
 * and Write wait together with the worker's stop event, which Close sets before joining every
 * thread and closing the descriptors.
 */
#include "portio/PortIO_Socket.h"

#include "platform/LastError.h"
#include "portio/PortProperties.h"
#include "portio/PortThreads.h"
#include "portio/SocketAddress.h"
#include "portio/Socks5.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Value names for "SocketType"; the row of nullptr ends the list.
const _PROPVALUE g_socketTypeValues[] = {{L"TCP", SOCKETTYPE_TCP},
                                         {L"UDP", SOCKETTYPE_UDP},
                                         {L"Server", SOCKETTYPE_SERVER},
                                         {nullptr, 0}};
// SOCKS4 and HTTP can be chosen here, but Connect answers both with ERROR_DS_NOT_SUPPORTED; only
// SOCKS5 gets a handshake.
const _PROPVALUE g_proxyTypeValues[] = {{L"SOCKS4", PROXYTYPE_SOCKS4},
                                        {L"SOCKS5", PROXYTYPE_SOCKS5},
                                        {L"HTTP", PROXYTYPE_HTTP},
                                        {nullptr, 0}};

// Each row holds name, id, variant type and value list; EnumProperty walks it with
// g_nSocketCursor, and the all-null row ends it.
const _PROPDESC g_socketProperties[] = {
    {L"SocketType", PROP_SOCKETTYPE, VT_INT, g_socketTypeValues},
    {L"Host", PROP_HOST, VT_BSTR, nullptr},
    {L"Port", PROP_PORT, VT_UI2, nullptr},
    {L"PortUDP", PROP_PORTUDP, VT_UI2, nullptr},
    {L"EnProxy", PROP_ENPROXY, VT_BOOL, nullptr},
    {L"Proxy", PROP_PROXY, VT_BSTR, nullptr},
    {L"ProxyPort", PROP_PROXYPORT, VT_UI2, nullptr},
    {L"ProxyType", PROP_PROXYTYPE, VT_I4, g_proxyTypeValues},
    {L"OpenAsync", PROP_OPENASYNC, VT_BOOL, nullptr},
    {nullptr, 0, VT_NULL, nullptr},
};

// One enumeration cursor at namespace scope, shared by every socket port object.
std::atomic<int> g_nSocketCursor{0};

// Maps errno to the Win32 numbering the port reports and returns FALSE, so callers can write
// return FailSocketCall(). It must run before another call can change errno.
BOOL FailSocketCall() {
    SetLastError(SocketErrorFromErrno(errno));
    return FALSE;
}

// The setsockopt result is ignored: a socket that refuses the option still connects, only without
// no-delay.
void SetNoDelay(int fd) {
    // Frames are written whole and answered at once; never hold one back.
    int nOn = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn);
}

// A port number from a configuration field: its low 16 bits.
VARIANT PortField(const std::wstring& strField) {
    // Example: "70000" gives 70000 & 0xFFFF = 4464; a field converting to -1 gives 65535.
    return VariantFromUI2(static_cast<WORD>(static_cast<unsigned>(WtoI(strField)) & 0xFFFF));
}

// Address and port are both compared in network byte order; the family and padding bytes are not
// looked at.
bool SamePeer(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

// The hook's result decides whether the receiver thread goes on: true at once when the port is
// open or no connect is pending.
CPortIO_Socket::CPortIO_Socket() : m_worker(this) {
    // A receiver thread started during a threaded connect waits for its end.
    m_worker.SetReceiverStartHook([this] {
        // IsOpen sets the last error, so this reads its outcome: ERROR_IO_PENDING only while
        // ConnectThread still runs.
        if (IsOpen() || GetLastError() != ERROR_IO_PENDING)
            return true;
        // A null handle skips the wait; Close setting stop also ends it.
        if (HTHREAD hConnect = GetPortThreadHandle(m_dwConnectThreadId.load()))
            WaitForEvents({&hConnect->Ended(), &m_worker.m_evStop}, INFINITE);
        // IsOpen runs again and sets the last error to the connect thread's exit code, which is
        // ERROR_SUCCESS only when Connect returned TRUE.
        return IsOpen() && GetLastError() == ERROR_SUCCESS;
    });
}

CPortIO_Socket::~CPortIO_Socket() {
    // Close joins every thread of the port, so none of them still touches members while they are
    // destroyed.
    Close();
}

BOOL CPortIO_Socket::EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) {
    return EnumPropertyTable(g_socketProperties, g_nSocketCursor, ppDesc, bFirst);
}

// The two flags are kept as int and reported as bool: any nonzero value reads back as true.
BOOL CPortIO_Socket::GetProperty(int nId, VARIANT* pValue) {
    switch (nId) {
    case PROP_SOCKETTYPE:
        *pValue = VariantFromInt(m_nSocketType);
        return TRUE;
    case PROP_HOST:
        *pValue = VariantFromText(m_strHost);
        return TRUE;
    case PROP_PORT:
        *pValue = VariantFromUI2(m_wPort);
        return TRUE;
    case PROP_PORTUDP:
        *pValue = VariantFromUI2(m_wPortUdp);
        return TRUE;
    case PROP_PROXY:
        *pValue = VariantFromText(m_strProxy);
        return TRUE;
    case PROP_PROXYPORT:
        *pValue = VariantFromUI2(m_wProxyPort);
        return TRUE;
    case PROP_PROXYTYPE:
        *pValue = VariantFromInt(m_nProxyType);
        return TRUE;
    case PROP_ENPROXY:
        *pValue = VariantFromBool(m_nEnProxy != 0);
        return TRUE;
    case PROP_OPENASYNC:
        *pValue = VariantFromBool(m_nOpenAsync != 0);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CPortIO_Socket::SetPropertyByName(const wchar_t* pszName, VARIANT value) {
    return SetPropertyByNameInTable(this, g_socketProperties, pszName, value);
}

// Values are stored unchecked and only read by the next Connect; an unknown socket type fails
// there with ERROR_INVALID_PARAMETER.
BOOL CPortIO_Socket::SetProperty(int nId, VARIANT value) {
    switch (nId) {
    case PROP_SOCKETTYPE:
        m_nSocketType = VariantToInt(value);
        return TRUE;
    case PROP_HOST:
        m_strHost = VariantToText(value);
        return TRUE;
    case PROP_PORT:
        m_wPort = VariantToUI2(value);
        return TRUE;
    case PROP_PORTUDP:
        m_wPortUdp = VariantToUI2(value);
        return TRUE;
    case PROP_PROXY:
        m_strProxy = VariantToText(value);
        return TRUE;
    case PROP_PROXYPORT:
        m_wProxyPort = VariantToUI2(value);
        return TRUE;
    case PROP_PROXYTYPE:
        m_nProxyType = VariantToInt(value);
        return TRUE;
    case PROP_ENPROXY:
        m_nEnProxy = VariantToInt(value);
        return TRUE;
    case PROP_OPENASYNC:
        m_nOpenAsync = VariantToInt(value);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CPortIO_Socket::OpenFromString(const wchar_t* pszConfig) {
    const std::vector<std::wstring> fields = ConfigFields(pszConfig);
    if (fields.size() < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (EqualsNoCase(fields[1], L"server")) {
        SetPropertyByName(L"SocketType", VariantFromInt(SOCKETTYPE_SERVER));
        SetPropertyByName(L"Port", PortField(fields[0]));
    } else if (fields.size() >= 4 && EqualsNoCase(fields[2], L"datagram")) {
        SetPropertyByName(L"SocketType", VariantFromInt(SOCKETTYPE_UDP));
        SetPropertyByName(L"Host", VariantFromText(fields[0]));
        SetPropertyByName(L"Port", PortField(fields[1]));
        SetPropertyByName(L"PortUDP", PortField(fields[3]));
    } else {
        SetPropertyByName(L"SocketType", VariantFromInt(SOCKETTYPE_TCP));
        SetPropertyByName(L"Host", VariantFromText(fields[0]));
        SetPropertyByName(L"Port", PortField(fields[1]));
    }
    return Open();
}

// Close first, so a reopen releases the previous socket and threads. The async path records the
// thread id for IsOpen, Close and the receiver hook, and fails only when no thread could start.
BOOL CPortIO_Socket::Open() {
    Close();
    m_worker.PrepareOpen();
    if (m_nOpenAsync) {
        DWORD dwId = StartPortThread(ConnectThread, this);
        m_dwConnectThreadId = dwId;
        return dwId != NO_THREAD_ID;
    }
    return Connect();
}

DWORD CPortIO_Socket::ConnectThread(void* pParam) {
    // The exit code carries Connect's outcome; IsOpen later reports it as the last error.
    return static_cast<CPortIO_Socket*>(pParam)->Connect() ? ERROR_SUCCESS : GetLastError();
}

// Keeps the failed step's error across the cleanup and clears m_fdSocket, so the proxy path, which
// set it before the handshake, leaves nothing open.
BOOL CPortIO_Socket::FailConnect(int fd) {
    DWORD dwError = GetLastError();
    m_fdSocket = -1;
    if (fd >= 0)
        ::close(fd);
    SetLastError(dwError);
    return FALSE;
}

// A non-blocking connect that waits for the outcome together with stop.
bool CPortIO_Socket::ConnectTcp(int fd, const sockaddr_in& addr) {
    // A connect can finish at once, e.g. to a local address; EINPROGRESS is the usual non-blocking
    // answer.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return true;
    if (errno != EINPROGRESS)
        return FailSocketCall();
    // Treated as: WAIT_OBJECT_0 is stop, WAIT_OBJECT_0 + 1 the socket writable, within
    // CONNECT_TIMEOUT (21000 ms).
    DWORD dwWait = WaitForEvents({&m_worker.m_evStop}, CONNECT_TIMEOUT, fd, POLLOUT);
    if (dwWait == WAIT_OBJECT_0) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return false;
    }
    if (dwWait == WAIT_TIMEOUT) {
        SetLastError(WSAETIMEDOUT);
        return false;
    }
    // Any other result fails with whatever last error the wait left.
    if (dwWait != WAIT_OBJECT_0 + 1)
        return false;
    int nError = 0;
    socklen_t nLength = sizeof nError;
    // Once writable, SO_ERROR holds the connect's outcome, e.g. a refused connection, mapped to
    // the Win32 numbering.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0)
        return FailSocketCall();
    if (nError != 0) {
        SetLastError(SocketErrorFromErrno(nError));
        return false;
    }
    return true;
}

// The connect routine: runs on the caller's thread or on ConnectThread.
BOOL CPortIO_Socket::Connect() {
    // Both locks, read before write as in Close and TakeIncomingConnection, for the whole connect:
    // Read, Write and the watcher's check cannot see a half-made socket.
    CScopedLock lockRead(m_lockRead);
    CScopedLock lockWrite(m_lockWrite);
    // Close sets stop before joining this thread, so a connect that starts late ends here.
    if (m_worker.m_evStop.IsSet()) { // Close came before the connect started
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    int fd = -1;
    switch (m_nSocketType) {
    case SOCKETTYPE_TCP: {
        const bool bProxy = m_nEnProxy != 0;
        sockaddr_in addr{};
        // With a proxy the proxy's address is dialled; the target host and port go to
        // Socks5Connect afterwards.
        if (!ResolveIPv4(bProxy ? m_strProxy : m_strHost, bProxy ? m_wProxyPort : m_wPort, addr))
            return FALSE;
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return FailSocketCall();
        if (!ConnectTcp(fd, addr))
            return FailConnect(fd);
        SetNoDelay(fd);
        // Set before the watcher starts, because CheckReady loads it.
        m_fdSocket = fd;
        if (!bProxy) {
            m_worker.StartWatcher(SelectThread, this);
            break;
        }
        // The handshake reads through WaitForData, so it needs the watcher.
        if (!m_worker.StartWatcher(SelectThread, this))
            return FailConnect(fd);
        // Both locks go before the handshake: WaitForData waits for the watcher, and the watcher's
        // CheckReady needs the read lock this thread holds, so keeping it would deadlock.
        lockWrite.unlock();
        lockRead.unlock();
        BOOL bShaken = FALSE;
        if (m_nProxyType == PROXYTYPE_SOCKS5)
            bShaken = Socks5Connect(*this, m_strHost, m_wPort);
        else if (m_nProxyType == PROXYTYPE_SOCKS4 || m_nProxyType == PROXYTYPE_HTTP)
            SetLastError(ERROR_DS_NOT_SUPPORTED);
        else
            SetLastError(ERROR_INVALID_PARAMETER);
        if (!bShaken) {
            // The watcher is joined before the locks are taken again: its
            // check takes the read lock.
            DWORD dwError = GetLastError();
            m_worker.m_evStop.Set();
            m_worker.JoinWatcher();
            lockRead.lock();
            lockWrite.lock();
            SetLastError(dwError);
            return FailConnect(fd);
        }
        // Taken again in the same order, so the scoped locks leave as they were entered.
        lockRead.lock();
        lockWrite.lock();
        break;
    }
    case SOCKETTYPE_UDP: {
        // UDP has no connect: the socket is bound to "PortUDP" on every local address, and the
        // peer is only remembered for recvfrom and sendto.
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return FailSocketCall();
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(m_wPortUdp);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            FailSocketCall();
            return FailConnect(fd);
        }
        if (!ResolveIPv4(m_strHost, m_wPort, m_addrPeer))
            return FailConnect(fd);
        m_fdSocket = fd;
        m_worker.StartWatcher(SelectThread, this);
        break;
    }
    case SOCKETTYPE_SERVER: {
        // Server: listens on "Port" on every local address with a backlog of 5; clients are
        // accepted later by the watcher.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return FailSocketCall();
        // Lets the port listen again at once after a client's connection ended.
        int nOn = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(m_wPort);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(fd, 5) != 0) {
            FailSocketCall();
            return FailConnect(fd);
        }
        // Cleared before the watcher starts so it begins with no client.
        m_fdClient = -1;
        m_bClientEnded = false;
        m_fdSocket = fd;
        m_worker.StartWatcher(SelectThread, this);
        break;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Success is set explicitly so ConnectThread's exit code and IsOpen report ERROR_SUCCESS.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Stop is signalled before any lock or join, so waits in connect, Read, Write and the watcher end
// and the joins finish. m_lockClose keeps two Closes apart, and the exchange lets only one of them
// join the connect thread.
void CPortIO_Socket::Close() {
    m_worker.SignalClose();
    CScopedLock lockClose(m_lockClose);
    DWORD dwConnect = m_dwConnectThreadId.exchange(NO_THREAD_ID);
    if (dwConnect != NO_THREAD_ID)
        JoinPortThread(dwConnect, nullptr);
    m_worker.JoinWatcher();
    m_worker.JoinReceiver(&lockClose);
    // Nothing to close: never opened, or the connect failed and FailConnect closed its socket.
    if (m_fdSocket.load() < 0)
        return;
    // Readers and writers of other threads have seen stop and let go.
    CScopedLock lockRead(m_lockRead);
    CScopedLock lockWrite(m_lockWrite);
    // The accepted client is closed before the listening socket.
    int fdClient = m_fdClient.exchange(-1);
    if (fdClient >= 0)
        ::close(fdClient);
    int fd = m_fdSocket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

// Example: a server before its first client gives -1, which Read and Write report as WSAENOTCONN.
int CPortIO_Socket::ChannelFd() const {
    return m_nSocketType == SOCKETTYPE_SERVER ? m_fdClient.load() : m_fdSocket.load();
}

// The stranger flag is dropped, so a datagram from another sender and a closed connection both
// return 0.
int CPortIO_Socket::Read(BYTE* pBuffer, DWORD dwLength) {
    bool bStranger = false;
    return ReadOnce(pBuffer, dwLength, &bStranger);
}

// Checks come in order: closed port (ERROR_INVALID_HANDLE), no channel (WSAENOTCONN), unknown
// type, then zero length, which returns 0 without touching the socket. The read lock stays held
// through the wait; Close signals stop first, so the wait ends before Close needs the lock.
int CPortIO_Socket::ReadOnce(BYTE* pBuffer, DWORD dwLength, bool* pbStranger) {
    CScopedLock lock(m_lockRead);
    *pbStranger = false;
    if (m_fdSocket.load() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    const int fd = ChannelFd();
    if (fd < 0) {
        SetLastError(WSAENOTCONN);
        return -1;
    }
    if (m_nSocketType != SOCKETTYPE_TCP && m_nSocketType != SOCKETTYPE_UDP &&
        m_nSocketType != SOCKETTYPE_SERVER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (dwLength == 0) {
        SetLastError(ERROR_SUCCESS);
        return 0;
    }
    for (;;) {
        ssize_t n;
        if (m_nSocketType == SOCKETTYPE_UDP) {
            sockaddr_in from{};
            socklen_t nFrom = sizeof from;
            n = ::recvfrom(fd, pBuffer, dwLength, 0, reinterpret_cast<sockaddr*>(&from), &nFrom);
            // The datagram is consumed and its bytes are already in pBuffer, but 0 is returned and
            // the monitor sees 0 bytes.
            if (n >= 0 && !SamePeer(from, m_addrPeer)) {
                *pbStranger = true;
                n = 0;
            }
        } else {
            n = ::recv(fd, pBuffer, dwLength, 0);
            // For a server, 0 means the client closed; the flag lets CheckServerReady stop polling
            // it and TakeIncomingConnection replace it.
            if (n == 0 && m_nSocketType == SOCKETTYPE_SERVER)
                m_bClientEnded = true;
        }
        if (n >= 0) {
            SetLastError(ERROR_SUCCESS);
            // The monitor sees every successful read, a zero-length one too.
            Monitor(1, pBuffer, static_cast<DWORD>(n));
            return static_cast<int>(n);
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            FailSocketCall();
            return -1;
        }
        // Nothing there yet: wait for readable or stop, then try recv again.
        DWORD dwWait = WaitForEvents({&m_worker.m_evStop}, INFINITE, fd, POLLIN);
        if (dwWait == WAIT_OBJECT_0) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return -1;
        }
        if (dwWait != WAIT_OBJECT_0 + 1) {
            SetLastError(ERROR_INVALID_HANDLE);
            return -1;
        }
    }
}

// WaitForData runs before each chunk, so dwTimeout bounds each wait, not the whole block: ten
// bytes arriving as 4 then 6 take two waits. On failure the bytes already read stay in pBuffer.
BOOL CPortIO_Socket::ReadBlock(BYTE* pBuffer, DWORD dwLength, DWORD dwTimeout) {
    if (dwLength == 0)
        return TRUE;
    if (m_fdSocket.load() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD dwDone = 0;
    while (dwDone < dwLength) {
        if (!WaitForData(dwTimeout))
            return FALSE;
        bool bStranger = false;
        int n = ReadOnce(pBuffer + dwDone, dwLength - dwDone, &bStranger);
        if (n < 0)
            return FALSE;
        if (bStranger)
            continue; // somebody else's datagram: dropped, keep waiting for the peer
        // Zero bytes after readiness means the peer closed the connection.
        if (n == 0) {
            SetLastError(WSAECONNRESET);
            return FALSE;
        }
        dwDone += static_cast<DWORD>(n);
    }
    return TRUE;
}

// Sends until every byte is out, under the write lock only, so one thread may read while another
// writes. MSG_NOSIGNAL turns a vanished peer into an error instead of a signal. Zero length skips
// the loop and still succeeds.
BOOL CPortIO_Socket::Write(const BYTE* pBuffer, DWORD dwLength) {
    CScopedLock lock(m_lockWrite);
    if (m_fdSocket.load() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const int fd = ChannelFd();
    if (fd < 0) {
        SetLastError(WSAENOTCONN);
        return FALSE;
    }
    if (m_nSocketType != SOCKETTYPE_TCP && m_nSocketType != SOCKETTYPE_UDP &&
        m_nSocketType != SOCKETTYPE_SERVER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD dwDone = 0;
    while (dwDone < dwLength) {
        ssize_t n;
        if (m_nSocketType == SOCKETTYPE_UDP)
            n = ::sendto(fd, pBuffer + dwDone, dwLength - dwDone, MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&m_addrPeer), sizeof m_addrPeer);
        else
            n = ::send(fd, pBuffer + dwDone, dwLength - dwDone, MSG_NOSIGNAL);
        if (n > 0) {
            dwDone += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // send returning 0 for a nonempty remainder is taken as a reset connection.
        if (n == 0) {
            SetLastError(WSAECONNRESET);
            return FALSE;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return FailSocketCall();
        // The send buffer is full: wait until it takes more, or Close.
        DWORD dwWait = WaitForEvents({&m_worker.m_evStop}, INFINITE, fd, POLLOUT);
        if (dwWait == WAIT_OBJECT_0) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return FALSE;
        }
        if (dwWait != WAIT_OBJECT_0 + 1) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // The monitor sees the whole buffer once, only after all of it went out.
    Monitor(0, pBuffer, dwLength);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// A closed port fails here at once instead of in the worker.
BOOL CPortIO_Socket::WaitForData(DWORD dwTimeout) {
    if (m_fdSocket.load() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return m_worker.WaitForData(dwTimeout, false);
}

// The error callback and its context are ignored. During a threaded connect the port counts as
// open, so a receiver set right after an async Open is kept; the start hook holds it until the
// connect ends.
BOOL CPortIO_Socket::SetReceiver(RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC, void*) {
    const bool bOpen = IsOpen() || GetLastError() == ERROR_IO_PENDING;
    return m_worker.SetReceiver(bOpen, pfnReceive, pContext, nullptr, nullptr);
}

// Example: an async connect that was refused leaves exit code WSAECONNREFUSED and m_fdSocket -1,
// so FALSE with that error.
BOOL CPortIO_Socket::IsOpen() {
    const DWORD dwConnect = m_dwConnectThreadId.load();
    if (dwConnect != NO_THREAD_ID) {
        HTHREAD hConnect = GetPortThreadHandle(dwConnect);
        if (!hConnect) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        const DWORD dwExit = hConnect->ExitCode();
        if (dwExit == STILL_ACTIVE) {
            SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
        SetLastError(dwExit);
        return m_fdSocket.load() >= 0;
    }
    // Without a recorded connect thread the error is always cleared and only the socket decides.
    SetLastError(ERROR_SUCCESS);
    return m_fdSocket.load() >= 0;
}

HEVENT CPortIO_Socket::GetDataEvent() {
    return &m_worker.m_evDataReady;
}

// Passes CheckReady to the worker as the watcher's readiness check.
DWORD CPortIO_Socket::SelectThread(void* pParam) {
    auto* pThis = static_cast<CPortIO_Socket*>(pParam);
    return pThis->m_worker.RunWatcher([pThis] { return pThis->CheckReady(); });
}

// The watcher's readiness check. The socket stays open while it runs: every
// path that closes it joins the watcher first.
ReadyCheck CPortIO_Socket::CheckReady() {
    // The server watches two descriptors, the listener and the client, so it has its own check.
    if (m_nSocketType == SOCKETTYPE_SERVER)
        return CheckServerReady();
    int fd;
    {
        // The load is under the read lock, so it follows Connect's setting of the socket.
        CScopedLock lock(m_lockRead);
        fd = m_fdSocket.load();
    }
    if (fd < 0)
        return ReadyCheck::Failed;
    // Readable also means the peer closed; Read then tells which.
    DWORD dwWait = WaitForEvents({&m_worker.m_evStop}, INFINITE, fd, POLLIN);
    if (dwWait == WAIT_OBJECT_0)
        return ReadyCheck::Stopped;
    return dwWait == WAIT_OBJECT_0 + 1 ? ReadyCheck::Ready : ReadyCheck::Failed;
}

// Server: waits for data from the current client while taking incoming
// connections: the first becomes the client, the rest are turned away.
ReadyCheck CPortIO_Socket::CheckServerReady() {
    // The stop event is polled through its descriptor; without one the check cannot be stopped.
    if (m_worker.m_evStop.Fd() < 0)
        return ReadyCheck::Failed;
    for (;;) {
        int fdListen, fdClient;
        {
            CScopedLock lock(m_lockRead);
            fdListen = m_fdSocket.load();
            // An ended client is left out as -1: its lasting end-of-file readiness would otherwise
            // make the loop spin.
            fdClient = m_bClientEnded.load() ? -1 : m_fdClient.load();
        }
        pollfd fds[3] = {{m_worker.m_evStop.Fd(), POLLIN, 0},
                         {fdListen, POLLIN, 0},
                         {fdClient, POLLIN, 0}}; // poll skips a descriptor of -1
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return ReadyCheck::Failed;
        }
        // Stop is checked first; any event on it, errors too, stops the watcher.
        if (fds[0].revents)
            return ReadyCheck::Stopped;
        // Newcomers first, so nobody waits in the queue while a client talks.
        if (fds[1].revents & POLLIN)
            TakeIncomingConnection(fdListen);
        else if (fds[1].revents)
            return ReadyCheck::Failed;
        // Any event on the client, hang-up or error too, counts as ready, so a Read finds out what
        // happened.
        if (fds[2].revents)
            return ReadyCheck::Ready;
    }
}

// accept4 runs without locks; only the swap of clients takes both, so no Read or Write is using
// the old descriptor when it is closed.
void CPortIO_Socket::TakeIncomingConnection(int fdListen) {
    int fdNew = ::accept4(fdListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fdNew < 0)
        return; // the caller went away again before we took it
    // A live client keeps its place; linger {1, 0} makes close reset the newcomer.
    if (m_fdClient.load() >= 0 && !m_bClientEnded.load()) {
        // One client at a time: the newcomer is reset, not left hanging.
        linger stop{1, 0};
        ::setsockopt(fdNew, SOL_SOCKET, SO_LINGER, &stop, sizeof stop);
        ::close(fdNew);
        return;
    }
    SetNoDelay(fdNew);
    CScopedLock lockRead(m_lockRead);
    CScopedLock lockWrite(m_lockWrite);
    int fdOld = m_fdClient.exchange(fdNew);
    // Cleared together with the swap, so the new client is polled from the next pass on.
    m_bClientEnded = false;
    if (fdOld >= 0)
        ::close(fdOld);
}
