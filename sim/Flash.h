// The board's flash as its boot loader sees it: program flash and boot flash,
// erased to 0xFF, erased by 4096-byte pages and written and read by 512-byte
// rows. Writing behaves like NOR flash: it can only clear bits, so a row that
// was not erased first reads back as the AND of old and new data.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Status values the boot loader puts into its status replies.
enum EBootStatus : std::int32_t {
    BOOT_OK = 0,
    BOOT_MISALIGNED = -1,
    BOOT_OUT_OF_RANGE = -2,
    BOOT_UNKNOWN_COMMAND = -3,
    BOOT_BUSY = -4,
};

class CFlash {
public:
    static constexpr DWORD PROGRAM_BASE = 0x1D000000;
    static constexpr DWORD PROGRAM_SIZE = 0x80000;
    static constexpr DWORD BOOT_BASE = 0x1FC00000;
    static constexpr DWORD BOOT_SIZE = 0x3000;
    // The boot loader itself lives below this address in program flash.
    static constexpr DWORD APPLICATION_BASE = 0x1D010000;
    // The last boot-flash page holds the configuration words.
    static constexpr DWORD CONFIG_PAGE = 0x1FC02000;
    static constexpr DWORD USER_ID_ADDRESS = 0x1FC02FF0;
    static constexpr DWORD PAGE_SIZE = 4096;
    static constexpr DWORD ROW_SIZE = 512;

    explicit CFlash(WORD wUserId);

    EBootStatus Erase(DWORD dwPage);
    EBootStatus Write(DWORD dwRow, std::span<const BYTE> data);
    EBootStatus Read(DWORD dwRow, std::span<BYTE> data) const;

    // Copies bytes into flash as a programmer would, without the boot
    // loader's protection. False when a byte lies outside both regions.
    bool Load(DWORD dwAddress, std::span<const BYTE> data);

    // Calls fn for every row that holds at least one byte other than 0xFF.
    void ForEachUsedRow(const std::function<void(DWORD, std::span<const BYTE>)>& fn) const;

    // With the boot server on, the boot loader may replace itself: the boot
    // flash and the program flash below APPLICATION_BASE become writable.
    void SetBootServer(bool bOn) { m_bBootServer = bOn; }
    bool BootServer() const { return m_bBootServer; }

private:
    BYTE* Locate(DWORD dwAddress, DWORD dwLength);
    const BYTE* Locate(DWORD dwAddress, DWORD dwLength) const;
    EBootStatus CheckChange(DWORD dwAddress, DWORD dwLength) const;

    std::vector<BYTE> m_vecProgram;
    std::vector<BYTE> m_vecBoot;
    bool m_bBootServer = false;
};
