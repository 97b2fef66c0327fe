/*
 * Makes a port serial from a ':'-separated text and gives each field to the property at its
 * position. Fields past the seventh are ignored, and a field that makes SetProperty throw
 * CComError keeps that property's default.
 */
#include "bootloader/SerialSetup.h"

#include "bootloader/SplitAddress.h"
#include "portio/PortIO_All.h"

#include <vector>

void ConfigureSerialPort(CPortIO_All& port, const std::wstring& strPort) {
    port.SetProperty(PROP_IOTYPE, VariantFromInt(IOTYPE_COM));

    std::vector<std::wstring> fields;
    SplitAddress(strPort, fields);
    static const int s_anIds[] = {PROP_COMNAME, PROP_BAUD,   PROP_BYTESIZE, PROP_PARITY,
                                  PROP_STOP,    PROP_RXBUFF, PROP_TXBUFF};
    for (size_t i = 0; i < fields.size() && i < std::size(s_anIds); ++i) {
        try {
            port.SetProperty(s_anIds[i], VariantFromText(fields[i]));
        } catch (const CComError&) {
            // Not a number where one is needed: the default stays.
        }
    }
}
