/*
 * Moves contents between the flash model and Intel HEX files. Loading reads the file into blocks
 * and programs each one through CFlash::Load, stopping at the first block that does not fit.
 * Dumping collects every row that holds data, merges rows that follow each other, and writes the
 * result. Both report failures as narrow text in strError.
 */
#include "sim/FlashFile.h"

#include "image/HexFile.h"
#include "image/HexWriter.h"
#include "platform/LastError.h"

#include <cstdio>

namespace {

// Keeps ASCII characters as they are and turns every wider character into '?', so wide error text
// fits strError.
std::string Narrow(const std::wstring& str) {
    std::string strOut;
    for (wchar_t c : str)
        strOut.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return strOut;
}

} // namespace

bool LoadFlash(CFlash& flash, const std::string& strPath, std::string& strError) {
    CHexSource source;
    if (!source.OpenFile(strPath)) {
        strError = Narrow(ErrorMessage(GetLastError()));
        return false;
    }
    CHexFile hex;
    if (!hex.Read(source)) {
        strError = Narrow(hex.GetError());
        return false;
    }
    for (const _MEMBLK& block : hex.m_blocks) {
        if (!flash.Load(block.address, std::span<const BYTE>(block.data, block.size))) {
            char szText[96];
            std::snprintf(szText, sizeof szText, "%u bytes at %08X lie outside the flash",
                          block.size, block.address);
            strError = szText;
            return false;
        }
    }
    return true;
}

bool DumpFlash(const CFlash& flash, const std::string& strPath, std::string& strError) {
    CHexFile hex;
    flash.ForEachUsedRow([&](DWORD dwAddress, std::span<const BYTE> row) {
        hex.AddBlock(dwAddress, row.data(), static_cast<DWORD>(row.size()), false);
    });
    hex.Normalize(); // rows that follow each other become one block
    if (!WriteHexFile(hex, strPath)) {
        strError = Narrow(ErrorMessage(GetLastError()));
        return false;
    }
    return true;
}
