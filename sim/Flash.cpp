/*
 * Models flash as two byte arrays, program and boot, both starting erased at 0xFF. Locate maps an
 * address range into one region or returns null. CheckChange applies the range, alignment and
 * protection rules that Erase and Write share. Write ANDs bits like real flash, while Load copies
 * images without the rules. ForEachUsedRow reports the non-blank rows.
 */
#include "sim/Flash.h"

#include <algorithm>
#include <utility>

namespace {

// The range must lie inside one region. Comparing offsets avoids the overflow dwAddress + dwLength
// could cause. Example: with base 0x1000 and size 0x100, address 0x10F0 with length 0x20 has
// offset 0xF0, but 0x20 > 0x10, so the result is false.
bool Inside(DWORD dwAddress, DWORD dwLength, DWORD dwBase, DWORD dwSize) {
    return dwAddress >= dwBase && dwAddress - dwBase <= dwSize &&
           dwLength <= dwSize - (dwAddress - dwBase);
}

} // namespace

CFlash::CFlash(WORD wUserId) : m_vecProgram(PROGRAM_SIZE, 0xFF), m_vecBoot(BOOT_SIZE, 0xFF) {
    // The low half of the configuration word holds the user ID, little-endian.
    BYTE* pWord = Locate(USER_ID_ADDRESS, 2);
    pWord[0] = static_cast<BYTE>(wUserId);
    pWord[1] = static_cast<BYTE>(wUserId >> 8);
}

BYTE* CFlash::Locate(DWORD dwAddress, DWORD dwLength) {
    // The non-const form reuses the const lookup.
    return const_cast<BYTE*>(std::as_const(*this).Locate(dwAddress, dwLength));
}

const BYTE* CFlash::Locate(DWORD dwAddress, DWORD dwLength) const {
    if (Inside(dwAddress, dwLength, PROGRAM_BASE, PROGRAM_SIZE))
        return m_vecProgram.data() + (dwAddress - PROGRAM_BASE);
    if (Inside(dwAddress, dwLength, BOOT_BASE, BOOT_SIZE))
        return m_vecBoot.data() + (dwAddress - BOOT_BASE);
    return nullptr;
}

// Order of the checks: range, then alignment, then protection.
EBootStatus CFlash::CheckChange(DWORD dwAddress, DWORD dwLength) const {
    if (!Locate(dwAddress, dwLength))
        return BOOT_OUT_OF_RANGE;
    // Alignment is to the size of the change: a page for Erase, a row for Write.
    if (dwAddress % dwLength != 0)
        return BOOT_MISALIGNED;
    // From CONFIG_PAGE to the end of the boot region nothing may change, whatever the boot-server
    // flag.
    if (dwAddress >= CONFIG_PAGE && dwAddress < BOOT_BASE + BOOT_SIZE)
        return BOOT_OUT_OF_RANGE;
    // Addresses below APPLICATION_BASE or in the boot region belong to the boot loader and change
    // only with the boot-server flag set.
    const bool bBootLoaderArea = dwAddress >= BOOT_BASE || dwAddress < APPLICATION_BASE;
    if (bBootLoaderArea && !m_bBootServer)
        return BOOT_OUT_OF_RANGE;
    return BOOT_OK;
}

EBootStatus CFlash::Erase(DWORD dwPage) {
    const EBootStatus status = CheckChange(dwPage, PAGE_SIZE);
    if (status == BOOT_OK)
        std::fill_n(Locate(dwPage, PAGE_SIZE), PAGE_SIZE, BYTE{0xFF});
    return status;
}

EBootStatus CFlash::Write(DWORD dwRow, std::span<const BYTE> data) {
    const EBootStatus status = CheckChange(dwRow, ROW_SIZE);
    if (status != BOOT_OK)
        return status;
    BYTE* pRow = Locate(dwRow, ROW_SIZE);
    for (DWORD i = 0; i < ROW_SIZE; ++i)
        pRow[i] &= data[i];
    return BOOT_OK;
}

EBootStatus CFlash::Read(DWORD dwRow, std::span<BYTE> data) const {
    // Reading checks range then alignment, with no protection check.
    const BYTE* pRow = Locate(dwRow, ROW_SIZE);
    if (!pRow)
        return BOOT_OUT_OF_RANGE;
    if (dwRow % ROW_SIZE != 0)
        return BOOT_MISALIGNED;
    std::copy_n(pRow, ROW_SIZE, data.begin());
    return BOOT_OK;
}

bool CFlash::Load(DWORD dwAddress, std::span<const BYTE> data) {
    BYTE* pTarget = Locate(dwAddress, static_cast<DWORD>(data.size()));
    if (!pTarget)
        return false;
    // Load overwrites rather than ANDs and skips alignment and protection.
    std::copy(data.begin(), data.end(), pTarget);
    return true;
}

void CFlash::ForEachUsedRow(const std::function<void(DWORD, std::span<const BYTE>)>& fn) const {
    const std::pair<DWORD, const std::vector<BYTE>*> regions[] = {{PROGRAM_BASE, &m_vecProgram},
                                                                  {BOOT_BASE, &m_vecBoot}};
    for (const auto& [dwBase, pBytes] : regions) {
        // Rows that are all 0xFF are skipped. Each reported address is the region base plus the
        // row offset.
        for (DWORD dwOffset = 0; dwOffset < pBytes->size(); dwOffset += ROW_SIZE) {
            std::span<const BYTE> row(pBytes->data() + dwOffset, ROW_SIZE);
            if (std::any_of(row.begin(), row.end(), [](BYTE b) { return b != 0xFF; }))
                fn(dwBase + dwOffset, row);
        }
    }
}
