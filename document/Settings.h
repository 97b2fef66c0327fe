// The persistent settings: section "Settings" of the per-user settings file
// $XDG_CONFIG_HOME/Varnom/Quorvel.conf (INI; ~/.config when the variable is
// unset). The file is readable by its owner only, since it may hold the
// board's web-interface password.
#pragma once

#include <filesystem>
#include <string>

// The settings in force. Missing or unreadable values take these defaults.
struct _SETTINGS {
    std::wstring m_Port;                     // "Port": COMn or /dev/..., else host:port
    int m_PostReset = 0;                     // "PostReset": 1 = reset the board before a job
    int m_Version = 1;                       // "Version": boot-loader generation 0-3
    std::wstring m_ResetAddr = L"1D010000";  // "ResetAddr": hex, written by version 2
    std::wstring m_StartFlash = L"1D010000"; // "StartFlash": hex, becomes g_dwStartFlash
    std::wstring m_Proxy;                    // "Proxy": host:port, empty for none
    int m_ProxyType = 2;                     // "ProxyType": 0 HTTP, 1 SOCKS4, 2 SOCKS5

    // Read only: no dialog edits them and SaveSettings never writes them.
    std::wstring m_BoardUser = L"kelvar";     // "BoardUser": web-interface user
    std::wstring m_BoardPassword = L"kelvar"; // "BoardPassword": never log or show it
    int m_ResetWait = 6000;                   // "ResetWait": ms after a serial reset
    int m_HttpResetWait = 4000;               // "HttpResetWait": ms after an HTTP reset
    int m_BootServerWait = 2000;              // "BootServerWait": ms after a boot-server switch
};

// The settings file (it need not exist).
std::filesystem::path SettingsFilePath();

// Creates the settings file (and its folder, 0700) readable by its owner
// only (0600) when it is missing, and makes an existing one so. Call it
// before any other QSettings object writes the file: QSettings keeps the
// permissions of the file it rewrites. False when that failed.
bool MakeSettingsFilePrivate();

// Reads every setting, "Port" to "ProxyType" in that order, then the others.
// Values that are missing or not of the right type keep their defaults.
// Does not create the file. Reports nothing.
_SETTINGS LoadSettings();

// Writes the seven values the preferences dialog edits, in its order: "Port",
// "PostReset", "Version", "ResetAddr", "StartFlash", "Proxy", "ProxyType";
// the other keys in the file stay as they are. Creates the file (and its
// folder, 0700) readable by its owner only (0600), and keeps it so when it is
// rewritten. False when the file could not be written.
bool SaveSettings(const _SETTINGS& settings);
