// The per-user settings file of the program, $XDG_CONFIG_HOME/Varnom/Quorvel.conf:
// group "Settings" (the board settings), "Workspace" (look, window layout,
// user toolbars) and "Recent File List".
#pragma once

#include "document/Settings.h"

#include <QSettings>

class CAppProfile : public QSettings {
public:
    CAppProfile()
        : QSettings(QString::fromStdString(SettingsFilePath().native()), QSettings::IniFormat) {
        MakeSettingsFilePrivate(); // it holds the board password: rewrites keep 0600
    }
};
