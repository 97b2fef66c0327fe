/*
 * Checks and applies the settings overrides of one run. Option texts that pass CLI11's checks land
 * in a struct that the callbacks share. Apply then copies each one that was given over the loaded
 * settings, with hexadecimal addresses cut down to their bare digits.
 */
#include "cli/CliSettings.h"

#include <cctype>

std::string HexDigits(const std::string& strText) {
    std::string strDigits = strText;
    // The prefix is stripped only when digits follow it. So "0x" alone stays two characters and
    // fails the digit check below.
    if (strDigits.size() > 2 && strDigits[0] == '0' && (strDigits[1] == 'x' || strDigits[1] == 'X'))
        strDigits.erase(0, 2);
    // More than 8 digits would not fit a 32-bit address. For example, "0x1D010000" gives
    // "1D010000", while "123456789" gives empty.
    if (strDigits.empty() || strDigits.size() > 8)
        return {};
    for (char ch : strDigits)
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return {};
    return strDigits;
}

namespace {
const CLI::Validator kHexAddress(
    [](std::string& strText) -> std::string {
        return HexDigits(strText).empty() ? "'" + strText + "' is not a hexadecimal address"
                                          : std::string();
    },
    "HEX");
} // namespace

void CSettingOverrides::AddPrepareOptions(CLI::App& cmd) {
    cmd.add_option("--version", m_pOptions->strVersion,
                   "Boot-loader generation for this run: 0, 1, 2, or 3 (Update Boot Mode)")
        ->check(CLI::IsMember({"0", "1", "2", "3"}));
    cmd.add_option("--start-flash", m_pOptions->strStartFlash,
                   "First address of the application in program flash, e.g. 1D010000")
        ->check(kHexAddress);
    cmd.add_option("--reset-addr", m_pOptions->strResetAddr,
                   "Reset address that version 2 writes into the image")
        ->check(kHexAddress);
}

_SETTINGS CSettingOverrides::Load() const {
    _SETTINGS s = LoadSettings();
    Apply(s);
    return s;
}

void CSettingOverrides::Apply(_SETTINGS& s) const {
    const _SETTINGOPTIONS& o = *m_pOptions;
    // std::stoi cannot fail on this text, because the option check admits only "0" to "3".
    if (!o.strVersion.empty())
        s.m_Version = std::stoi(o.strVersion);
    if (!o.strStartFlash.empty()) {
        const std::string strDigits = HexDigits(o.strStartFlash);
        s.m_StartFlash.assign(strDigits.begin(), strDigits.end());
    }
    if (!o.strResetAddr.empty()) {
        const std::string strDigits = HexDigits(o.strResetAddr);
        s.m_ResetAddr.assign(strDigits.begin(), strDigits.end());
    }
}
