/*
 * Builds the list of serial devices by scanning a sysfs tty class folder. Each entry that has a
 * "device" link and a type other than "0" becomes one record holding its /dev path, the name its
 * driver link points to, and, when an ancestor of the device carries idVendor and idProduct, the
 * USB ids and strings. Texts from sysfs pass through a local UTF-8 decoder. The finished list is
 * sorted with a comparison that orders digit runs by value, and the last error is set on success
 * as well as on failure.
 */
#include "portio/SerialPortList.h"

#include "platform/LastError.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, without its line end; empty when the
// attribute is missing.
std::string ReadAttribute(const fs::path& path) {
    // A missing attribute makes getline fail and leaves strLine empty, which callers read as
    // absent.
    std::ifstream in(path);
    std::string strLine;
    std::getline(in, strLine);
    // getline already drops the first '\n'; this also strips trailing spaces.
    while (!strLine.empty() && (strLine.back() == '\n' || strLine.back() == ' '))
        strLine.pop_back();
    return strLine;
}

// sysfs texts are UTF-8 (USB string descriptors may hold any character).
std::wstring FromUtf8(const std::string& str) {
    std::wstring out;
    for (size_t i = 0; i < str.size();) {
        unsigned char c = static_cast<unsigned char>(str[i]);
        // Continuation bytes the lead byte announces: 0 below 0x80, 1 for 110xxxxx, 2 for
        // 1110xxxx, 3 for 11110xxx, -1 for a stray continuation byte or any other lead. Example:
        // 0xC3 >> 5 is 6, so one more byte follows.
        int nMore = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence that would run past the end becomes '?' and only one byte is consumed.
        if (nMore < 0 || i + static_cast<size_t>(nMore) >= str.size()) {
            out.push_back(L'?');
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte. Example: "é" is C3 A9, so cp starts at
        // 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
        char32_t cp = nMore == 0 ? c : (c & (0x3F >> nMore));
        bool bValid = true;
        for (int k = 1; k <= nMore; ++k) {
            unsigned char cc = static_cast<unsigned char>(str[i + static_cast<size_t>(k)]);
            bValid = bValid && (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(bValid ? static_cast<wchar_t>(cp) : L'?');
        // On a bad continuation byte only the lead is skipped, so the following bytes are decoded
        // again from scratch.
        i += bValid ? static_cast<size_t>(nMore) + 1 : 1;
    }
    return out;
}

// Orders ttyS2 before ttyS10: runs of digits compare by value.
bool NaturalLess(const std::wstring& a, const std::wstring& b) {
    // i and j move separately because digit runs of different lengths can hold equal values; "01"
    // and "1" compare equal and the scan goes on.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (iswdigit(a[i]) && iswdigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && iswdigit(a[ei]))
                ++ei;
            while (ej < b.size() && iswdigit(b[ej]))
                ++ej;
            // Example: "ttyS2" against "ttyS10" matches through "ttyS", then 2 < 10 decides. Plain
            // text comparison would put "ttyS10" first.
            unsigned long long na = std::wcstoull(a.substr(i, ei - i).c_str(), nullptr, 10);
            unsigned long long nb = std::wcstoull(b.substr(j, ej - j).c_str(), nullptr, 10);
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one side runs out, the side with fewer characters left is less. Equal remainders give
    // false, which the sort needs.
    return a.size() - i < b.size() - j;
}

// Walks up from the tty's device to the USB device that carries it, if any,
// and takes its ids and strings.
void ReadUsbDetails(const fs::path& device, _SERIALPORTINFO& info) {
    std::error_code ec;
    // canonical resolves the device symlink into the real sysfs tree, whose parents lead to the
    // USB device. On error the loop does not run.
    fs::path dir = fs::canonical(device, ec);
    // At most 8 levels are climbed, and the climb stops at "/", which has no relative path.
    for (int nLevel = 0; !ec && nLevel < 8 && dir.has_relative_path(); ++nLevel) {
        std::string strVid = ReadAttribute(dir / "idVendor");
        std::string strPid = ReadAttribute(dir / "idProduct");
        if (!strVid.empty() && !strPid.empty()) {
            info.bUsb = true;
            // The ids are hex text, so "0403" becomes 0x0403.
            info.wVid = static_cast<WORD>(std::strtoul(strVid.c_str(), nullptr, 16));
            info.wPid = static_cast<WORD>(std::strtoul(strPid.c_str(), nullptr, 16));
            std::string strMaker = ReadAttribute(dir / "manufacturer");
            std::string strProduct = ReadAttribute(dir / "product");
            std::string strText = strMaker;
            // The space is added only when both strings are present.
            if (!strText.empty() && !strProduct.empty())
                strText += ' ';
            info.strDescription = FromUtf8(strText + strProduct);
            return;
        }
        dir = dir.parent_path();
    }
}

} // namespace

bool ListSerialPorts(std::vector<_SERIALPORTINFO>& ports, const std::string& strClassDir) {
    // The list is cleared first, so a failure returns it empty.
    ports.clear();
    std::error_code ec;
    // The error_code form reports a missing or unreadable folder instead of throwing.
    fs::directory_iterator it(strClassDir, ec);
    if (ec) {
        SetLastError(Win32FromErrno(ec.value()));
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        const fs::path tty = entry.path();
        const fs::path device = tty / "device";
        // Virtual consoles, /dev/tty, /dev/console and ptmx have no device.
        if (!fs::exists(device, ec))
            continue;
        // 8250 ports the kernel reserves without hardware report type 0.
        std::string strType = ReadAttribute(tty / "type");
        if (strType == "0")
            continue;
        _SERIALPORTINFO info;
        info.strPath = FromUtf8("/dev/" + tty.filename().string());
        // The driver link's last component is the driver name, for example "ftdi_sio". Without the
        // link, strDriver stays empty.
        fs::path driver = fs::read_symlink(device / "driver", ec);
        if (!ec)
            info.strDriver = FromUtf8(driver.filename().string());
        ReadUsbDetails(device, info);
        ports.push_back(std::move(info));
    }
    // Sorting happens after collection because the directory order is unspecified.
    std::sort(ports.begin(), ports.end(), [](const _SERIALPORTINFO& a, const _SERIALPORTINFO& b) {
        return NaturalLess(a.strPath, b.strPath);
    });
    SetLastError(ERROR_SUCCESS);
    return true;
}
