/*
 * Reads an Intel HEX file into the document and prepares it for the configured boot-loader
 * version. LoadFile sets g_dwStartFlash and resets the preparation record, then reads m_hexLoaded
 * and calls PrepareImage. For versions 1 and 2, PrepareImage inserts the size word, an optional
 * reset-address word and a CRC word into m_hexLoaded. On success each version leaves m_hexPrepared
 * as a page-aligned copy. PrepareImage and its helpers read g_dwStartFlash as LoadFile last set
 * it. Every failure goes through Fail to the report and the log.
 */
#include "document/QuorvelDoc.h"

#include "image/HexFileRead.h"
#include "platform/LastError.h"
#include "platform/Report.h"
#include "ui/logchannel/Format.h"
#include "ui/logchannel/StdOut.h"
#include "ui/logchannel/Utf8.h"

#include <cstdarg>

namespace {
// A 32-bit value as the boot loader reads it: least significant byte first.
void ToBytes(DWORD dwValue, BYTE (&abBytes)[4]) {
    // For example, 0x1D001234 becomes the bytes 34 12 00 1D.
    for (int i = 0; i < 4; ++i)
        abBytes[i] = static_cast<BYTE>(dwValue >> (8 * i));
}

bool AddWord(CHexFile& hex, DWORD dwAddress, DWORD dwValue) {
    BYTE abBytes[4];
    ToBytes(dwValue, abBytes);
    return hex.AddBlock(dwAddress, abBytes, 4, true);
}
} // namespace

CQuorvelDoc::CQuorvelDoc(CReport* pReport) : m_dlgPref(LoadSettings()), m_pReport(pReport) {}

CQuorvelDoc::CQuorvelDoc(const _SETTINGS& settings, CReport* pReport)
    : m_dlgPref(settings), m_pReport(pReport) {}

CQuorvelDoc::~CQuorvelDoc() = default;

void CQuorvelDoc::Fail(const wchar_t* pszFormat, ...) {
    std::wstring strText;
    va_list args;
    va_start(args, pszFormat);
    FormatV(strText, pszFormat, args);
    va_end(args);
    // With no report attached, the text is only logged.
    if (m_pReport)
        m_pReport->ErrorBox(strText);
    OutPrintf(L"%ls", strText.c_str());
}

CQuorvelDoc::ELoad CQuorvelDoc::LoadFile(const std::filesystem::path& strPath) {
    CHexSource source;
    if (!source.OpenFile(strPath)) {
        const DWORD dwError = GetLastError();
        Fail(L"Cannot open %ls:\n%ls\n", FromUtf8(strPath.native()).c_str(),
             ErrorMessage(dwError).c_str());
        return LOAD_CANNOT_OPEN;
    }
    // Set before the read, so it changes even when the read then fails.
    g_dwStartFlash = HexToUInt(m_dlgPref.m_StartFlash.c_str());
    // Cleared here so that after a read error m_prep describes no earlier file.
    m_prep = _PREPARATION{};
    m_prep.nVersion = m_dlgPref.m_Version;
    m_prep.dwStartFlash = g_dwStartFlash;
    m_hexLoaded.RemoveAll();
    if (!m_hexLoaded.Read(source)) {
        // Emptied so the update jobs' prepared-image check refuses to send an image of an earlier
        // file.
        m_hexPrepared.RemoveAll();
        Fail(L"Read Hex Error:\n%ls\n", m_hexLoaded.GetError().c_str());
        return LOAD_READ_ERROR;
    }
    const bool bPrepared = PrepareImage();
    // Recorded whether or not preparation succeeded; Program compares it with m_Version.
    m_nPreparedVersion = m_dlgPref.m_Version;
    return bPrepared ? LOAD_OK : LOAD_PREPARE_ERROR;
}

bool CQuorvelDoc::OnNewDocument() {
    m_hexLoaded.RemoveAll();
    return true;
}

bool CQuorvelDoc::PrepareImage() {
    // Reset again because PrepareImage is public and may run without LoadFile.
    m_prep = _PREPARATION{};
    m_prep.nVersion = m_dlgPref.m_Version;
    m_prep.dwStartFlash = g_dwStartFlash;
    switch (m_dlgPref.m_Version) {
    case 1:
        m_prep.bSucceeded = PrepareWithWords(PREPARE_V1_SIZE_OFFSET, false);
        break;
    case 2:
        m_prep.bSucceeded = PrepareWithWords(PREPARE_V2_SIZE_OFFSET, true);
        break;
    case 3:
        // Version 3 inserts no words; only the boot-program and boot-flash windows are padded to
        // whole pages.
        m_hexPrepared.Copy(m_hexLoaded);
        m_hexPrepared.AlignPages(PREPARE_BOOT_PROGRAM_LOW, PREPARE_BOOT_PROGRAM_HIGH);
        m_hexPrepared.AlignPages(PREPARE_BOOT_FLASH_LOW, PREPARE_BOOT_FLASH_HIGH);
        m_prep.bSucceeded = true;
        break;
    default:
        // Version 0 (and any value out of range) inserts nothing; the jobs
        // still send [S, 0x1D080000), so the copy is padded over it.
        AlignPrepared();
        m_prep.bSucceeded = true;
        break;
    }
    // Any failure leaves no prepared image, so a job cannot send a half-prepared one.
    if (!m_prep.bSucceeded)
        m_hexPrepared.RemoveAll();
    return m_prep.bSucceeded;
}

void CQuorvelDoc::AlignPrepared() {
    m_hexPrepared.Copy(m_hexLoaded);
    m_hexPrepared.AlignPages(g_dwStartFlash, PREPARE_PROGRAM_END);
}

bool CQuorvelDoc::PrepareWithWords(DWORD dwSizeOffset, bool bResetAddress) {
    const DWORD S = g_dwStartFlash;
    m_prep.bUpperFound = m_hexLoaded.GetUpperAddress(m_prep.dwUpper);
    if (!m_prep.bUpperFound) {
        Fail(L"Upper address not found:\n");
        return false;
    }
    const DWORD U = m_prep.dwUpper;
    // The upper address is inclusive. With S = 0x1D000000 and U = 0x1D00FFFF, the size is 0x10000.
    const DWORD dwSize = U - S + 1;

    m_prep.dwSizeAddr = S + dwSizeOffset;
    m_prep.dwSize = dwSize;
    // Words go into m_hexLoaded, not the copy, so the grid shows them and the CRC walk sees them.
    if (!AddWord(m_hexLoaded, m_prep.dwSizeAddr, dwSize)) {
        Fail(L"Add Size error:\n%ls\n", m_hexLoaded.GetError().c_str());
        return false;
    }
    m_prep.bSizePlaced = true;
    OutPrintf(L"Added program size at 0x%08X size=%u\r\n", m_prep.dwSizeAddr, dwSize);

    if (bResetAddress) {
        m_prep.dwResetAddr = S + PREPARE_V2_RESET_OFFSET;
        m_prep.dwReset = HexToUInt(m_dlgPref.m_ResetAddr.c_str());
        if (!AddWord(m_hexLoaded, m_prep.dwResetAddr, m_prep.dwReset)) {
            Fail(L"Add Reset Address error:\n%ls\n", m_hexLoaded.GetError().c_str());
            return false;
        }
        m_prep.bResetPlaced = true;
        OutPrintf(L"Added reset address at 0x%08X reset=0x%08X\r\n", m_prep.dwResetAddr,
                  m_prep.dwReset);
    }

    // The CRC covers the words just inserted when they lie below S + size;
    // its own word lies above U, outside the range it protects.
    CHexFileRead walker(&m_hexLoaded);
    m_prep.wCrc = walker.Crc16(S + dwSize);
    // Rounding U + 8 down to a multiple of 4 lands between U + 5 and U + 8. For U = 0x1D00FFFF the
    // CRC word goes at 0x1D010004.
    m_prep.dwCrcAddr = (U + 8) & ~DWORD{3};
    if (!AddWord(m_hexLoaded, m_prep.dwCrcAddr, m_prep.wCrc)) {
        // m_hexLoaded now holds overlapping blocks: no copy is aligned.
        Fail(L"Add CRC error:\n%ls\n", m_hexLoaded.GetError().c_str());
        return false;
    }
    m_prep.bCrcPlaced = true;
    // The aligned copy is made only after every word is in place.
    AlignPrepared();
    OutPrintf(L"Added CRC at 0x%08X crc=0x%04X\r\n", m_prep.dwCrcAddr, m_prep.wCrc);
    return true;
}
