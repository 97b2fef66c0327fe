/*
 * Reads the application's settings from the INI file QSettings would use, without Qt.
 * SettingsFilePath resolves the file's location. LoadSettings reads its "Settings" group through
 * ReadIniGroup and converts each key. Any key that is missing, or not a valid integer where one is
 * expected, takes the value of a default-constructed _SETTINGS. MakeSettingsFilePrivate creates
 * the file with owner-only permissions, and the folder too when it is new.
 */
#include "document/Settings.h"

#include "document/IniReader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kOrganisation = "Varnom";
constexpr const char* kApplication = "Quorvel";

using CValues = std::map<std::string, std::wstring>;

std::wstring ReadString(const CValues& values, const char* pszKey, const std::wstring& strDefault) {
    const auto it = values.find(pszKey);
    return it != values.end() ? it->second : strDefault;
}

// A decimal number with an optional sign and blanks around it, as QString's
// toInt takes it after trimming.
int ReadInt(const CValues& values, const char* pszKey, int nDefault) {
    const auto it = values.find(pszKey);
    if (it == values.end())
        return nDefault;
    std::wstring str = it->second;
    // Worked cases: " +42 " gives 42; "42x", "" and a value past the int range give the default.
    while (!str.empty() && std::iswspace(str.back()))
        str.pop_back();
    size_t nStart = 0;
    while (nStart < str.size() && std::iswspace(str[nStart]))
        ++nStart;
    if (nStart == str.size())
        return nDefault;
    wchar_t* pEnd = nullptr;
    errno = 0;
    const long n = std::wcstol(str.c_str() + nStart, &pEnd, 10);
    // long may be wider than int, so the range check catches values wcstol accepts but int cannot
    // hold.
    if (errno != 0 || *pEnd != L'\0' || n < INT_MIN || n > INT_MAX)
        return nDefault;
    return static_cast<int>(n);
}

} // namespace

// The user-scope INI file of organisation "Varnom", application "Quorvel",
// where QSettings puts it.
std::filesystem::path SettingsFilePath() {
    std::filesystem::path folder;
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is absolute. Otherwise $HOME/.config is used, or
    // "/.config" when HOME is unset or empty.
    if (pszConfig != nullptr && pszConfig[0] == '/') {
        folder = pszConfig;
    } else {
        const char* pszHome = std::getenv("HOME");
        folder = std::filesystem::path(pszHome != nullptr && pszHome[0] != '\0' ? pszHome : "/") /
                 ".config";
    }
    return folder / kOrganisation / (std::string(kApplication) + ".conf");
}

bool MakeSettingsFilePrivate() {
    const std::filesystem::path path = SettingsFilePath();
    std::error_code ec;
    // Permissions are tightened only on a folder created here; an existing folder keeps its mode.
    if (!std::filesystem::exists(path.parent_path(), ec)) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            return false;
        ::chmod(path.parent_path().c_str(), 0700);
    }
    // O_CREAT without O_TRUNC keeps the contents of an existing file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // fchmod is needed because open's mode applies only when it creates the file, and then is
    // reduced by the umask.
    const bool bOk = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return bOk;
}

_SETTINGS LoadSettings() {
    std::ostringstream text;
    // A missing or unreadable file leaves the text empty, so every setting takes its default.
    text << std::ifstream(SettingsFilePath(), std::ios::binary).rdbuf();
    const CValues values = ReadIniGroup(text.view(), "Settings");
    _SETTINGS s;
    const _SETTINGS d;
    s.m_Port = ReadString(values, "Port", d.m_Port);
    s.m_PostReset = ReadInt(values, "PostReset", d.m_PostReset);
    s.m_Version = ReadInt(values, "Version", d.m_Version);
    s.m_ResetAddr = ReadString(values, "ResetAddr", d.m_ResetAddr);
    s.m_StartFlash = ReadString(values, "StartFlash", d.m_StartFlash);
    s.m_Proxy = ReadString(values, "Proxy", d.m_Proxy);
    s.m_ProxyType = ReadInt(values, "ProxyType", d.m_ProxyType);
    s.m_BoardUser = ReadString(values, "BoardUser", d.m_BoardUser);
    s.m_BoardPassword = ReadString(values, "BoardPassword", d.m_BoardPassword);
    s.m_ResetWait = ReadInt(values, "ResetWait", d.m_ResetWait);
    s.m_HttpResetWait = ReadInt(values, "HttpResetWait", d.m_HttpResetWait);
    s.m_BootServerWait = ReadInt(values, "BootServerWait", d.m_BootServerWait);
    return s;
}
