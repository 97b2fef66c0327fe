// IPv4 socket port: a TCP client (directly or through a SOCKS5 proxy), a UDP
// endpoint that talks to one peer, or a TCP server that serves one client at
// a time.
//
// Configuration texts: host:port (TCP client), port:server (TCP server on
// every local address), host:port:datagram:local port (UDP). Port numbers
// keep their low 16 bits. Names are looked up with getaddrinfo; the first
// IPv4 address is used.
//
// TCP server: the first incoming connection is accepted when the port next
// waits for data (WaitForData, ReadBlock, the receiver thread) and becomes the
// channel for Read, Write and WaitForData; further connections are accepted
// and closed at once while it lasts. Once its client has closed it (a Read
// gave 0), the next connection takes its place. Write before a client was
// accepted fails with WSAENOTCONN.
//
// Every wait (connect, reads, writes, the watcher) also waits for the port's
// stop event, so Close from another thread ends it at once with
// ERROR_OPERATION_ABORTED. A connect gives up after CONNECT_TIMEOUT with
// WSAETIMEDOUT.
//
// Errors, besides those of CPortIO: the socket errors in Win32 numbering
// (WSAECONNREFUSED 10061, WSAETIMEDOUT 10060, WSAEHOSTUNREACH 10065, ...),
// the resolver's (WSAHOST_NOT_FOUND 11001, ...), WSAECONNRESET (10054) when
// the peer closed the connection, ERROR_DS_NOT_SUPPORTED (8256) for the proxy
// types SOCKS4 and HTTP, and those of Socks5Connect.
#pragma once

#include "platform/Lock.h"
#include "portio/PortIO.h"
#include "portio/PortWorker.h"

#include <atomic>
#include <netinet/in.h>
#include <string>

// How long a TCP connect may take before it fails with WSAETIMEDOUT, in ms.
constexpr DWORD CONNECT_TIMEOUT = 21000;

// Values of "SocketType" and "ProxyType".
enum : int {
    SOCKETTYPE_TCP = 0,
    SOCKETTYPE_UDP = 1,
    SOCKETTYPE_SERVER = 2,
    PROXYTYPE_SOCKS4 = 0,
    PROXYTYPE_SOCKS5 = 1,
    PROXYTYPE_HTTP = 2,
};

class CPortIO_Socket : public CPortIO {
public:
    CPortIO_Socket();
    ~CPortIO_Socket() override; // closes the port

    BOOL EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) override;
    BOOL GetProperty(int nId, VARIANT* pValue) override;
    BOOL SetPropertyByName(const wchar_t* pszName, VARIANT value) override;
    BOOL SetProperty(int nId, VARIANT value) override;
    BOOL OpenFromString(const wchar_t* pszConfig) override;
    // With "OpenAsync" on, starts ConnectThread and returns TRUE at once;
    // IsOpen tells the outcome. Otherwise connects (bounded by
    // CONNECT_TIMEOUT, plus SOCKS5_REPLY_TIMEOUT per proxy answer).
    BOOL Open() override;
    // Waits for a running connect to end (Close makes it end at once).
    void Close() override;
    // -1 on failure; 0 when the peer closed the connection, or for a datagram
    // from another address than the peer (it is dropped). Without data waits
    // for the first bytes (or Close).
    int Read(BYTE* pBuffer, DWORD dwLength) override;
    BOOL ReadBlock(BYTE* pBuffer, DWORD dwLength, DWORD dwTimeout) override;
    BOOL Write(const BYTE* pBuffer, DWORD dwLength) override;
    BOOL WaitForData(DWORD dwTimeout) override;
    BOOL SetReceiver(RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC pfnError,
                     void* pErrorContext) override;
    // FALSE with ERROR_IO_PENDING while a threaded connect runs; after it,
    // the last error is the connect's outcome.
    BOOL IsOpen() override;
    HEVENT GetDataEvent() override;

private:
    static DWORD ConnectThread(void* pParam);
    static DWORD SelectThread(void* pParam);
    BOOL Connect();
    bool ConnectTcp(int fd, const sockaddr_in& addr);
    BOOL FailConnect(int fd);
    ReadyCheck CheckReady();
    ReadyCheck CheckServerReady();
    void TakeIncomingConnection(int fdListen);
    // One Read; *pbStranger tells a dropped datagram from another sender.
    int ReadOnce(BYTE* pBuffer, DWORD dwLength, bool* pbStranger);
    // The descriptor Read and Write use: the socket, or for a server the
    // accepted connection (-1 without one). Under the read or write lock.
    int ChannelFd() const;

    // Properties.
    int m_nSocketType = SOCKETTYPE_TCP;
    std::wstring m_strHost;
    WORD m_wPort = 0;
    WORD m_wPortUdp = 0;
    int m_nEnProxy = 0;
    std::wstring m_strProxy;
    WORD m_wProxyPort = 0;
    int m_nProxyType = PROXYTYPE_SOCKS5;
    int m_nOpenAsync = 0;

    // The socket (for a server the listening one), -1 when closed. Set and
    // closed under the read and write locks.
    std::atomic<int> m_fdSocket{-1};
    // Server: the accepted connection, -1 without one; replaced only by the
    // watcher, under the read and write locks.
    std::atomic<int> m_fdClient{-1};
    // Server: the client has closed its connection; a new one may replace it.
    std::atomic<bool> m_bClientEnded{false};
    sockaddr_in m_addrPeer{}; // UDP: the one peer
    std::atomic<DWORD> m_dwConnectThreadId{0xFFFFFFFF};

    CRecursiveLock m_lockRead;
    CRecursiveLock m_lockWrite;
    CRecursiveLock m_lockClose;
    CPortWorker m_worker;
};
