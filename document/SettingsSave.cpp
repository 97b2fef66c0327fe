// Writing the settings stays with QSettings, the store the desktop
// application shares the file with; reading needs no Qt (Settings.cpp).
#include "document/Settings.h"

#include <QSettings>
#include <QString>

#include <sys/stat.h>

bool SaveSettings(const _SETTINGS& s) {
    if (!MakeSettingsFilePrivate())
        return false;
    {
        QSettings store(QString::fromStdString(SettingsFilePath().native()), QSettings::IniFormat);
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
