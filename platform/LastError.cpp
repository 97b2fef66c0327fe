/*
 * Keeps a per-thread last-error number with an optional detail text, turns numbers into wording,
 * and maps errno values of failed system calls to Win32 numbers. SetLastError and
 * SetLastErrorDetail always write both thread-local slots together, so a detail text never
 * outlives the number it was set with. ErrorMessage reads them back on the same thread, then falls
 * back to a fixed table and finally to a generic text. Win32FromErrno and FailErrno let a failing
 * system call record its reason in one step.
 */
#include "LastError.h"

#include <cerrno>
#include <string>
#include <unordered_map>

namespace {

// Thread-local, so a failure on one thread never overwrites what another thread is about to read;
// each thread starts at ERROR_SUCCESS.
thread_local DWORD t_dwLastError = ERROR_SUCCESS;
// Empty means no detail. Only SetLastErrorDetail makes it non-empty, and SetLastError empties it
// again.
thread_local std::wstring t_strErrorDetail; // belongs to t_dwLastError

// Our own wording for every number the system can report.
const std::unordered_map<DWORD, const wchar_t*>& MessageTable() {
    // A function-local static is built once, on the first call, even when threads race to that
    // call. It lives until the program ends, so the returned reference and the wchar_t pointers in
    // it stay valid.
    static const std::unordered_map<DWORD, const wchar_t*> table = {
        {ERROR_SUCCESS, L"The operation completed successfully."},
        {ERROR_INVALID_FUNCTION, L"The function is not supported by this device."},
        {ERROR_FILE_NOT_FOUND, L"The device or file was not found."},
        {ERROR_PATH_NOT_FOUND, L"The path was not found."},
        {ERROR_TOO_MANY_OPEN_FILES, L"Too many files are open."},
        {ERROR_ACCESS_DENIED, L"Access to the device or file was denied."},
        {ERROR_INVALID_HANDLE, L"The channel is not open or its handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory to complete the operation."},
        {ERROR_INVALID_DATA, L"The data received is invalid."},
        {ERROR_OUTOFMEMORY, L"Out of memory."},
        {ERROR_NOT_READY, L"The device is not ready."},
        {ERROR_BAD_COMMAND, L"The device does not recognise the command."},
        {ERROR_CRC, L"Data error: the checksum does not match."},
        {ERROR_WRITE_FAULT, L"The device could not be written to."},
        {ERROR_READ_FAULT, L"The device could not be read from."},
        {ERROR_GEN_FAILURE, L"The device is not working."},
        {ERROR_SHARING_VIOLATION, L"The device is in use by another process."},
        {ERROR_HANDLE_EOF, L"The end of the input was reached."},
        {ERROR_NOT_SUPPORTED, L"The request is not supported."},
        {ERROR_BAD_NETPATH, L"The network path was not found."},
        {ERROR_DEV_NOT_EXIST, L"The device does not exist."},
        {ERROR_FILE_EXISTS, L"The file exists."},
        {ERROR_INVALID_PARAMETER, L"A parameter is invalid."},
        {ERROR_BROKEN_PIPE, L"The pipe has been ended."},
        {ERROR_BUFFER_OVERFLOW, L"The name is too long."},
        {ERROR_SEM_TIMEOUT, L"The time-out period expired."},
        {ERROR_INSUFFICIENT_BUFFER, L"The data area passed is too small."},
        {ERROR_INVALID_NAME, L"The name is not valid."},
        {ERROR_BUSY, L"The device is busy."},
        {ERROR_ALREADY_EXISTS, L"The object already exists."},
        {ERROR_NO_DATA, L"The pipe is being closed."},
        {ERROR_MORE_DATA, L"More data is available."},
        {WAIT_TIMEOUT_CODE, L"The wait timed out."},
        {ERROR_INVALID_ADDRESS, L"The address is invalid or out of range."},
        {ERROR_OPERATION_ABORTED, L"The operation was aborted because the channel was closed."},
        {ERROR_IO_INCOMPLETE, L"The operation has not finished yet."},
        {ERROR_IO_PENDING, L"The operation is still in progress."},
        {ERROR_NOACCESS, L"Invalid access to a memory location."},
        {ERROR_MAPPED_ALIGNMENT, L"The address is not aligned as the device requires."},
        {ERROR_CONNECTION_REFUSED, L"The remote computer refused the connection."},
        {ERROR_CONNECTION_ABORTED, L"The connection was aborted by the local system."},
        {ERROR_TIMEOUT, L"The operation timed out: no answer arrived in time."},
        {ERROR_DS_NOT_SUPPORTED, L"The chosen proxy protocol is not supported."},
        {ERROR_INTERNET_TIMEOUT, L"The request timed out."},
        {WSAEINTR, L"A blocking call was interrupted."},
        {WSAEBADF, L"The socket handle is invalid."},
        {WSAEACCES, L"Permission to use the socket address was denied."},
        {WSAEFAULT, L"A bad address was passed to the network."},
        {WSAEINVAL, L"An invalid argument was passed to the network."},
        {WSAEMFILE, L"Too many sockets are open."},
        {WSAEWOULDBLOCK, L"The socket operation would block."},
        {WSAEINPROGRESS, L"A socket operation is already in progress."},
        {WSAEALREADY, L"The socket operation is already under way."},
        {WSAENOTSOCK, L"The handle is not a socket."},
        {WSAEDESTADDRREQ, L"A destination address is required."},
        {WSAEMSGSIZE, L"The datagram is too long."},
        {WSAEPROTOTYPE, L"The protocol does not fit the socket type."},
        {WSAENOPROTOOPT, L"The socket option is not known."},
        {WSAEPROTONOSUPPORT, L"The protocol is not supported."},
        {WSAEOPNOTSUPP, L"The operation is not supported on this socket."},
        {WSAEAFNOSUPPORT, L"The address family is not supported."},
        {WSAEADDRINUSE, L"The address and port are already in use."},
        {WSAEADDRNOTAVAIL, L"The address is not available on this computer."},
        {WSAENETDOWN, L"The network is down."},
        {WSAENETUNREACH, L"The network cannot be reached."},
        {WSAENETRESET, L"The connection was dropped by a network reset."},
        {WSAECONNABORTED, L"The connection was aborted on this computer."},
        {WSAECONNRESET, L"The connection was closed by the remote host."},
        {WSAENOBUFS, L"The network ran out of buffer space."},
        {WSAEISCONN, L"The socket is already connected."},
        {WSAENOTCONN, L"The socket is not connected."},
        {WSAESHUTDOWN, L"The socket has been shut down."},
        {WSAETIMEDOUT, L"The connection timed out: the remote host did not answer."},
        {WSAECONNREFUSED, L"The connection was refused: nothing listens at that address and port."},
        {WSAEHOSTDOWN, L"The remote host is down."},
        {WSAEHOSTUNREACH, L"The remote host cannot be reached."},
        {WSASYSNOTREADY, L"The network subsystem is not ready."},
        {WSANOTINITIALISED, L"The socket library could not be started."},
        {WSAHOST_NOT_FOUND, L"The host name is not known."},
        {WSATRY_AGAIN, L"The host name could not be looked up now; try again."},
        {WSANO_RECOVERY, L"The name lookup failed for good."},
        {WSANO_DATA, L"The host name has no address of the requested kind."},
    };
    return table;
}

} // namespace

// Clearing the detail keeps an old text from showing for a new failure that carries the same
// number: after SetLastErrorDetail(87, text) and then SetLastError(87), ErrorMessage(87) gives the
// table wording again.
void SetLastError(DWORD dwError) {
    t_dwLastError = dwError;
    t_strErrorDetail.clear();
}

// The text is moved in, not copied. An empty strDetail behaves like SetLastError, since
// ErrorMessage ignores an empty detail.
void SetLastErrorDetail(DWORD dwError, std::wstring strDetail) {
    t_dwLastError = dwError;
    t_strErrorDetail = std::move(strDetail);
}

DWORD GetLastError() { return t_dwLastError; }

// The detail wins only when the asked number equals this thread's current last error. After
// SetLastErrorDetail(87, text), ErrorMessage(87) gives text, but ErrorMessage(5) gives the table
// entry for 5. A number that is neither current nor in the table, say 4242, gives "Unknown error
// 4242".
std::wstring ErrorMessage(DWORD dwError) {
    if (dwError == t_dwLastError && !t_strErrorDetail.empty())
        return t_strErrorDetail;
    const auto& table = MessageTable();
    auto it = table.find(dwError);
    if (it != table.end())
        return it->second;
    return L"Unknown error " + std::to_wstring(dwError);
}

// Socket-related errno values map into the WSA range rather than the general ERROR_ range, so
// ErrorMessage gives the socket wording: ECONNREFUSED becomes WSAECONNREFUSED (10061). Any value
// not listed, such as ENOSPC, falls to the default and reads as ERROR_GEN_FAILURE.
DWORD Win32FromErrno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTTY: return ERROR_INVALID_FUNCTION; // not a terminal: no line settings
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    // ENXIO and ENODEV both say the device is not there, so they share one number.
    case ENXIO:
    case ENODEV: return ERROR_DEV_NOT_EXIST;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY: return ERROR_BUSY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EIO: return ERROR_GEN_FAILURE;
    case ENAMETOOLONG: return ERROR_BUFFER_OVERFLOW;
    // ETIMEDOUT gives the socket time-out WSAETIMEDOUT (10060), not ERROR_TIMEOUT (1460).
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ECONNRESET: return WSAECONNRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETDOWN: return WSAENETDOWN;
    case ENETRESET: return WSAENETRESET;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENOTCONN: return WSAENOTCONN;
    case EISCONN: return WSAEISCONN;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this one label covers both.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINTR: return WSAEINTR;
    case ENOBUFS: return WSAENOBUFS;
    case ESHUTDOWN: return WSAESHUTDOWN;
    default: return ERROR_GEN_FAILURE;
    }
}

// errno is read inside this call, so it must come straight after the failing call, before anything
// that may change errno. The result is always false so the caller can return it directly.
bool FailErrno() {
    SetLastError(Win32FromErrno(errno));
    return false;
}
