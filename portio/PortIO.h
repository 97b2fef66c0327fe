// The port interface: one set of operations for every byte channel (serial
// device, socket, a pair of inherited descriptors), configured through
// numbered or named properties or a colon-separated text.
//
// Failures are not thrown: an operation returns FALSE (or a count) and leaves
// the reason as the calling thread's last error in Win32 numbering
// (platform/LastError.h). The exceptions: a property value that cannot be
// converted to the property's type throws CComError (platform/Variant.h)
// carrying the HRESULT, and a failed allocation throws std::bad_alloc; in both
// cases the property keeps its old value.
//
// Time-outs are milliseconds; INFINITE (0xFFFFFFFF) means no limit.
#pragma once

#include "platform/Event.h"
#include "platform/Types.h"
#include "platform/Variant.h"

class CPortIO;

// Trace hook: called on the thread that read or wrote, after a successful
// read (nDirection 1) or write (nDirection 0), with the bytes moved.
using MONITORPROC = void (*)(void* pUser, int nDirection, const BYTE* pBuffer, DWORD dwLength);
// Receive handler: called on the port's receiver thread whenever data can be
// read. Its result is ignored.
using RECEIVEPROC = int (*)(CPortIO* pPort, void* pContext);
// Serial ports only: called on the receiver thread when a wait for data
// failed with dwError. Nonzero carries on as if data had arrived, 0 ends the
// receiver thread.
using RECVERRORPROC = int (*)(CPortIO* pPort, DWORD dwError, void* pErrorContext);

// Handler values of SetReceiver that pause and resume the receiver thread.
inline const RECEIVEPROC RECEIVER_PAUSE = reinterpret_cast<RECEIVEPROC>(INT_PTR(-1));
inline const RECEIVEPROC RECEIVER_RESUME = reinterpret_cast<RECEIVEPROC>(INT_PTR(-2));

// The event handle GetDataEvent hands out; null means none. Owned by the port.
using HEVENT = CEvent*;

// One named value of an enumerated property; a null name ends the list.
struct _PROPVALUE {
    const wchar_t* pszName;
    int nValue;
};

// One row of a port class's property table. Tables are static and end with
// {nullptr, 0, VT_NULL, nullptr}; rows live as long as the program.
struct _PROPDESC {
    const wchar_t* pszName;    // compared ignoring case
    int nId;                   // for SetProperty / GetProperty
    DWORD dwType;              // VARTYPE that SetPropertyByName demands exactly
    const _PROPVALUE* pValues; // named values, or null
};

// Property ids.
enum : int {
    // CPortIO_Com
    PROP_COMNAME = 1,    // "ComName"  VT_BSTR
    PROP_BAUD = 2,       // "Baud"     VT_INT
    PROP_BYTESIZE = 3,   // "ByteSize" VT_INT
    PROP_PARITY = 4,     // "Parity"   VT_BSTR: "None" 0, "Odd" 1, "Even" 2, "Mark" 3, "Space" 4
    PROP_STOP = 5,       // "Stop"     VT_BSTR: "1" 0, "1.5" 1, "2" 2
    PROP_RXBUFF = 6,     // "RxBuff"   VT_INT
    PROP_TXBUFF = 7,     // "TxBuff"   VT_INT
    PROP_PARITY_NOW = 8, // no name: parity, applied at once to an open port
    // CPortIO_Socket
    PROP_SOCKETTYPE = 101, // "SocketType" VT_INT: "TCP" 0, "UDP" 1, "Server" 2
    PROP_HOST = 102,       // "Host"       VT_BSTR
    PROP_PORT = 103,       // "Port"       VT_UI2
    PROP_PORTUDP = 104,    // "PortUDP"    VT_UI2
    PROP_PROXY = 105,      // "Proxy"      VT_BSTR
    PROP_PROXYPORT = 106,  // "ProxyPort"  VT_UI2
    PROP_PROXYTYPE = 107,  // "ProxyType"  VT_I4: "SOCKS4" 0, "SOCKS5" 1, "HTTP" 2
    PROP_ENPROXY = 108,    // "EnProxy"    VT_BOOL
    PROP_OPENASYNC = 109,  // "OpenAsync"  VT_BOOL
    // CPortIO_Pipe
    PROP_INPIPE = 201,  // "InPipe"  VT_BSTR: "stdin" or a decimal descriptor
    PROP_OUTPIPE = 202, // "OutPipe" VT_BSTR: "stdout" or a decimal descriptor
    // CPortIO_All
    PROP_IOTYPE = 301, // "IOType" VT_INT: 1 serial, 2 socket, 3 pipe
};

// Values of "IOType".
enum : int {
    IOTYPE_NONE = 0,
    IOTYPE_COM = 1,
    IOTYPE_SOCKET = 2,
    IOTYPE_PIPE = 3,
};

class CPortIO {
public:
    CPortIO() = default;
    CPortIO(const CPortIO&) = delete;
    CPortIO& operator=(const CPortIO&) = delete;

    // Closes the port and releases its events, locks and texts.
    virtual ~CPortIO() = default;

    // Hands out the next row of the class's property table in *ppDesc;
    // bFirst restarts at the first row. FALSE when no row is left. The cursor
    // is process-wide per class: one enumeration per class at a time.
    virtual BOOL EnumProperty(const _PROPDESC** ppDesc, BOOL bFirst) = 0;
    // Replaces *pValue with the property's current value. FALSE for an id the
    // class does not know.
    virtual BOOL GetProperty(int nId, VARIANT* pValue) = 0;
    // Sets the property whose name matches (ignoring case) and whose declared
    // type equals value.vt exactly; no conversion is tried. FALSE without a
    // match, the last error untouched. Throws as SetProperty.
    virtual BOOL SetPropertyByName(const wchar_t* pszName, VARIANT value) = 0;
    // Converts and stores the value. FALSE for an unknown id or a text that
    // names no allowed value. A value that cannot be converted throws
    // CComError; the property keeps its value.
    virtual BOOL SetProperty(int nId, VARIANT value) = 0;
    // Sets properties from a colon-separated configuration text, then Open.
    virtual BOOL OpenFromString(const wchar_t* pszConfig) = 0;
    // Opens the channel with the current properties (an open port is closed
    // first). FALSE with the last error set on failure.
    virtual BOOL Open() = 0;
    // Stops the port's threads and closes the channel; wakes every wait and
    // read of other threads with ERROR_OPERATION_ABORTED. Harmless on a
    // closed port; the port can be opened again. Callable from any thread,
    // including the receiver thread.
    virtual void Close() = 0;
    // One read of what is available, at most dwLength bytes; returns the
    // count, 0 on failure (the socket port: -1).
    virtual int Read(BYTE* pBuffer, DWORD dwLength) = 0;
    // Reads exactly dwLength bytes: repeats WaitForData(dwTimeout) and a read.
    // The time-out bounds each wait for more data, not the whole call.
    // FALSE as soon as a wait (or, for socket and pipe, a read) fails.
    virtual BOOL ReadBlock(BYTE* pBuffer, DWORD dwLength, DWORD dwTimeout) = 0;
    // Writes all dwLength bytes.
    virtual BOOL Write(const BYTE* pBuffer, DWORD dwLength) = 0;
    // TRUE when data can be read (last error 0). FALSE with ERROR_TIMEOUT
    // (1460) when the time-out passed, FALSE with ERROR_OPERATION_ABORTED
    // (995) when the port is being closed, TRUE with ERROR_OPERATION_ABORTED
    // when a pause of the receiver thread was requested.
    virtual BOOL WaitForData(DWORD dwTimeout) = 0;
    // Installs the receive handler and starts the receiver thread; the
    // handler RECEIVER_PAUSE pauses and RECEIVER_RESUME resumes it (counted).
    // Returns whether a receiver thread exists. Only serial ports use the
    // error handler and its context. Must not pause from inside the handler.
    virtual BOOL SetReceiver(RECEIVEPROC pfnReceive, void* pContext, RECVERRORPROC pfnError,
                             void* pErrorContext) = 0;
    // Whether the channel is open.
    virtual BOOL IsOpen() = 0;
    // The manual-reset event WaitForData waits on, signalled when data has
    // arrived; owned by the port. Null when there is none.
    virtual HEVENT GetDataEvent() = 0;
    // Stores the trace hook; a null hook switches tracing off. Set it before
    // the port is used from other threads.
    virtual void SetMonitor(void* pUser, MONITORPROC pfnMonitor) {
        m_pMonitorUser = pUser;
        m_pfnMonitor = pfnMonitor;
    }

protected:
    // Calls the trace hook, if one is set.
    void Monitor(int nDirection, const BYTE* pBuffer, DWORD dwLength) const {
        if (m_pfnMonitor)
            m_pfnMonitor(m_pMonitorUser, nDirection, pBuffer, dwLength);
    }

    MONITORPROC m_pfnMonitor = nullptr;
    void* m_pMonitorUser = nullptr;
};
