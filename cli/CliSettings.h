// The settings a command runs with: the stored settings, read once, with the
// options given for this run on top. Overrides are never saved.
#pragma once

#include "document/Settings.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

// Texts of the options given on the command line (empty: not given).
struct _SETTINGOPTIONS {
    std::string strVersion;
    std::string strStartFlash;
    std::string strResetAddr;
};

class CSettingOverrides {
public:
    // --version N (0-3), --start-flash HEX, --reset-addr HEX (an optional 0x
    // prefix is accepted; the stored settings take digits only).
    void AddPrepareOptions(CLI::App& cmd);

    // The stored settings with the given options applied.
    _SETTINGS Load() const;
    // Applies the given options to s.
    void Apply(_SETTINGS& s) const;

private:
    // Shared with the option callbacks, which outlive no command.
    std::shared_ptr<_SETTINGOPTIONS> m_pOptions = std::make_shared<_SETTINGOPTIONS>();
};

// The digits of a hexadecimal address option ("1D010000" or "0x1D010000");
// empty when the text is not 1 to 8 hexadecimal digits.
std::string HexDigits(const std::string& strText);
