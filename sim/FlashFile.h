// Intel HEX files in and out of the flash model.
#pragma once

#include "sim/Flash.h"

#include <string>

// Programs the file's bytes into the flash. False with the reason in strError
// when the file cannot be read or holds bytes outside the flash.
bool LoadFlash(CFlash& flash, const std::string& strPath, std::string& strError);

// Writes the rows that hold anything but 0xFF. False with the reason in strError.
bool DumpFlash(const CFlash& flash, const std::string& strPath, std::string& strError);
