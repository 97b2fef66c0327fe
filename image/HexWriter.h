// Intel HEX output of an image: one type 04 extended linear address record
// whenever the upper 16 address bits change, data records of up to 16 bytes
// that never cross a 16-byte or a 64 KiB boundary, the end-of-file record,
// CRLF line ends. Blocks go out in list order; an empty block becomes a data
// record of length 0, written after all others so that reading the text back
// gives the same image.
#pragma once

#include "image/HexFile.h"

#include <filesystem>
#include <string>

// The image as Intel HEX text.
std::string FormatHex(const CHexFile& hex);

// Writes the image as Intel HEX to strPath, replacing the file. False when
// the file cannot be created or written: GetLastError() holds the Win32
// number of the cause and no partial file is left behind.
bool WriteHexFile(const CHexFile& hex, const std::filesystem::path& strPath);
