// The serial devices of this machine, found in sysfs, so a user can tell which
// device is the board before opening it.
#pragma once

#include "platform/Types.h"

#include <string>
#include <vector>

// One serial device.
struct _SERIALPORTINFO {
    std::wstring strPath;        // device node, "/dev/ttyUSB0"
    std::wstring strDriver;      // kernel driver, "ftdi_sio"; empty when unknown
    std::wstring strDescription; // USB manufacturer and product; empty for other buses
    bool bUsb = false;           // wVid and wPid are known
    WORD wVid = 0;
    WORD wPid = 0;
};

// Lists the serial devices under strClassDir (normally /sys/class/tty), sorted
// by path with numbers in numeric order. Virtual consoles, pseudo terminals and
// the placeholder ports of the 8250 driver that have no hardware behind them
// are left out. Returns false with the last error when the folder cannot be
// read; an empty list is a success.
bool ListSerialPorts(std::vector<_SERIALPORTINFO>& ports,
                     const std::string& strClassDir = "/sys/class/tty");
