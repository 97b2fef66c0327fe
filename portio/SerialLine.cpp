// termios2 lives in the kernel's own header, which clashes with <termios.h>;
// this file therefore speaks to the tty driver through ioctl alone.
#include "portio/SerialLine.h"

#include "platform/LastError.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cwctype>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

thread_local std::wstring t_strLineProblem;

bool RefuseLine(const wchar_t* pszWhy) {
    t_strLineProblem = pszWhy;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Parity bits of termios for the property's parity code; false for a code
// that names no parity.
bool ParityFlags(int nParity, tcflag_t& flags) {
    switch (nParity) {
    case 0:
        flags = 0;
        return true;
    case 1:
        flags = PARENB | PARODD;
        return true;
    case 2:
        flags = PARENB;
        return true;
    case 3:
        flags = PARENB | CMSPAR | PARODD;
        return true;
    case 4:
        flags = PARENB | CMSPAR;
        return true;
    default:
        return false;
    }
}

constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;

// The classic rate codes; any other rate goes to the driver as BOTHER with
// the number itself.
tcflag_t BaudCode(int nBaud) {
    static const struct {
        int nRate;
        tcflag_t code;
    } table[] = {{50, B50},           {75, B75},           {110, B110},         {134, B134},
                 {150, B150},         {200, B200},         {300, B300},         {600, B600},
                 {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
                 {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
                 {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
                 {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
                 {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
                 {3500000, B3500000}, {4000000, B4000000}};
    for (const auto& row : table)
        if (row.nRate == nBaud)
            return row.code;
    return BOTHER;
}

std::string Narrow(const std::wstring& str) {
    // Device names are plain ASCII paths; other characters become '?' so they
    // can never name an unintended file.
    std::string out;
    out.reserve(str.size());
    for (wchar_t c : str)
        out.push_back(c > 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

} // namespace

std::string SerialDevicePath(const std::wstring& strComName) {
    if (!strComName.empty() && strComName[0] == L'/')
        return Narrow(strComName);
    if (strComName.size() > 3 && std::towupper(strComName[0]) == L'C' &&
        std::towupper(strComName[1]) == L'O' && std::towupper(strComName[2]) == L'M') {
        unsigned long n = 0;
        bool bDigits = true;
        for (size_t i = 3; i < strComName.size() && bDigits; ++i) {
            bDigits = strComName[i] >= L'0' && strComName[i] <= L'9' && n < 100000;
            n = n * 10 + static_cast<unsigned long>(strComName[i] - L'0');
        }
        if (bDigits && n >= 1)
            return "/dev/ttyS" + std::to_string(n - 1);
    }
    // A bare name such as ttyUSB0; '/' cannot occur in it past the first
    // character without leaving /dev, so it is refused by turning it into '?'.
    std::string strName = Narrow(strComName);
    for (char& c : strName)
        if (c == '/')
            c = '?';
    return "/dev/" + strName;
}

int OpenSerialDevice(const std::string& strPath) {
    int fd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        FailErrno();
        return -1;
    }
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        ::close(fd);
        SetLastError(ERROR_INVALID_FUNCTION);
        return -1;
    }
    // The advisory lock is what refuses a second opener running as root,
    // whom TIOCEXCL lets through.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        DWORD dwError = errno == EWOULDBLOCK ? ERROR_BUSY : Win32FromErrno(errno);
        ::close(fd);
        SetLastError(dwError);
        return -1;
    }
    return fd;
}

bool ConfigureSerialLine(int fd, const _SERIALLINE& line) {
    t_strLineProblem.clear();
    if (line.nBaud <= 0)
        return RefuseLine(L"The baud rate must be a positive number.");
    if (line.nByteSize < 5 || line.nByteSize > 8)
        return RefuseLine(L"A serial line carries 5 to 8 data bits.");
    tcflag_t parity = 0;
    if (!ParityFlags(line.nParity, parity))
        return RefuseLine(L"The parity must be None, Odd, Even, Mark or Space.");
    if (line.nStop == 1)
        return RefuseLine(L"Linux serial ports have no 1.5 stop bits; choose 1 or 2.");
    if (line.nStop != 0 && line.nStop != 2)
        return RefuseLine(L"The stop bits must be 1 or 2.");

    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return FailErrno();
    // Raw bytes in both directions: no translation, no echo, no signals, no
    // software or hardware flow control, no parity checking on input.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | INPCK | IUCLC | IMAXBEL);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | CSTOPB | kParityMask | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The input rate field stays 0: the input runs at the output rate.
    tio.c_cflag |= sizes[line.nByteSize - 5] | parity | CLOCAL | CREAD | BaudCode(line.nBaud);
    if (line.nStop == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_ispeed = tio.c_ospeed = static_cast<speed_t>(line.nBaud);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return FailErrno();

    // A driver may quietly pick its nearest rate; a UART tolerates a few per
    // cent, more means the board would see garbage.
    struct termios2 got {};
    if (::ioctl(fd, TCGETS2, &got) != 0)
        return FailErrno();
    const double dDeviation =
        (static_cast<double>(got.c_ospeed) - line.nBaud) / static_cast<double>(line.nBaud);
    if (dDeviation > 0.03 || dDeviation < -0.03)
        return RefuseLine(L"The serial driver cannot run this device at that baud rate.");
    return true;
}

bool SetSerialParity(int fd, int nParity) {
    tcflag_t parity = 0;
    if (!ParityFlags(nParity, parity)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return FailErrno();
    tio.c_cflag = (tio.c_cflag & ~kParityMask) | parity;
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return FailErrno();
    return true;
}

void SetSerialModemLines(int fd, bool bOn) {
    int bits = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, bOn ? TIOCMBIS : TIOCMBIC, &bits);
}

void FlushSerialBuffers(int fd) {
    (void)::ioctl(fd, TCFLSH, TCIOFLUSH);
}

int SerialInputQueue(int fd) {
    int n = 0;
    if (::ioctl(fd, TIOCINQ, &n) != 0) {
        FailErrno();
        return -1;
    }
    return n;
}

bool ReadSerialErrorCount(int fd, DWORD& dwCount) {
    struct serial_icounter_struct ic {};
    if (::ioctl(fd, TIOCGICOUNT, &ic) != 0)
        return false;
    dwCount = static_cast<DWORD>(ic.frame) + static_cast<DWORD>(ic.parity) +
              static_cast<DWORD>(ic.overrun) + static_cast<DWORD>(ic.buf_overrun);
    return true;
}

const std::wstring& SerialLineProblem() {
    return t_strLineProblem;
}
