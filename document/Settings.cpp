#include "document/Settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kOrganisation = "Varnom";
constexpr const char* kApplication = "Quorvel";

QSettings OpenStore() {
    return QSettings(QString::fromStdString(SettingsFilePath().native()), QSettings::IniFormat);
}

// An INI value with an unquoted comma reads back as a list: take it as the
// text it was.
std::wstring ReadString(const QSettings& store, const char* pszKey,
                        const std::wstring& strDefault) {
    const QVariant value = store.value(pszKey);
    if (!value.isValid())
        return strDefault;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdWString();
    return value.toString().toStdWString();
}

int ReadInt(const QSettings& store, const char* pszKey, int nDefault) {
    bool bOk = false;
    const int n = store.value(pszKey).toString().trimmed().toInt(&bOk);
    return bOk ? n : nDefault;
}

} // namespace

// The user-scope INI file of organisation "Varnom", application "Quorvel".
std::filesystem::path SettingsFilePath() {
    const QString strFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(strFolder.toStdString()) / kOrganisation /
           (std::string(kApplication) + ".conf");
}

bool MakeSettingsFilePrivate() {
    const std::filesystem::path path = SettingsFilePath();
    std::error_code ec;
    if (!std::filesystem::exists(path.parent_path(), ec)) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            return false;
        ::chmod(path.parent_path().c_str(), 0700);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool bOk = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return bOk;
}

_SETTINGS LoadSettings() {
    const QSettings store = OpenStore();
    _SETTINGS s;
    const _SETTINGS d;
    s.m_Port = ReadString(store, "Settings/Port", d.m_Port);
    s.m_PostReset = ReadInt(store, "Settings/PostReset", d.m_PostReset);
    s.m_Version = ReadInt(store, "Settings/Version", d.m_Version);
    s.m_ResetAddr = ReadString(store, "Settings/ResetAddr", d.m_ResetAddr);
    s.m_StartFlash = ReadString(store, "Settings/StartFlash", d.m_StartFlash);
    s.m_Proxy = ReadString(store, "Settings/Proxy", d.m_Proxy);
    s.m_ProxyType = ReadInt(store, "Settings/ProxyType", d.m_ProxyType);
    s.m_BoardUser = ReadString(store, "Settings/BoardUser", d.m_BoardUser);
    s.m_BoardPassword = ReadString(store, "Settings/BoardPassword", d.m_BoardPassword);
    s.m_ResetWait = ReadInt(store, "Settings/ResetWait", d.m_ResetWait);
    s.m_HttpResetWait = ReadInt(store, "Settings/HttpResetWait", d.m_HttpResetWait);
    s.m_BootServerWait = ReadInt(store, "Settings/BootServerWait", d.m_BootServerWait);
    return s;
}

bool SaveSettings(const _SETTINGS& s) {
    if (!MakeSettingsFilePrivate())
        return false;
    {
        QSettings store = OpenStore();
        store.beginGroup("Settings");
        store.setValue("Port", QString::fromStdWString(s.m_Port));
        store.setValue("PostReset", s.m_PostReset);
        store.setValue("Version", s.m_Version);
        store.setValue("ResetAddr", QString::fromStdWString(s.m_ResetAddr));
        store.setValue("StartFlash", QString::fromStdWString(s.m_StartFlash));
        store.setValue("Proxy", QString::fromStdWString(s.m_Proxy));
        store.setValue("ProxyType", s.m_ProxyType);
        store.endGroup();
        store.sync();
        if (store.status() != QSettings::NoError)
            return false;
    }
    // Whatever the store did, the file stays private.
    return ::chmod(SettingsFilePath().c_str(), 0600) == 0;
}
