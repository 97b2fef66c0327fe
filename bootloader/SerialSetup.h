// Serial port set-up from a port text, the same way in the job and in the
// board reset.
#pragma once

#include <string>

class CPortIO_All;

// Makes port a serial port and sets its properties from the text's fields
// name[:baud[:byte size[:parity[:stop bits[:input buffer[:output buffer]]]]]]
// (empty fields skipped), as the serial port's own configuration text reads
// them. A field the port cannot use leaves that setting at its default.
void ConfigureSerialPort(CPortIO_All& port, const std::wstring& strPort);
