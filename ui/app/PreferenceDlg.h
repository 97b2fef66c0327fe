// Edit > Preference: the board settings in a dialog. It edits a copy of the
// settings record; the caller stores it when the dialog ends with OK.
// Choosing "Update Boot Mode" hides the controls that mode does not use.
#pragma once

#include "document/Settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CPreferenceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPreferenceDlg(QWidget* pParent = nullptr);

    // Fills the controls from settings (the offered serial devices too).
    void SetSettings(const _SETTINGS& settings);
    // The settings as the controls show them; hidden controls keep their
    // values. A list without a selection keeps the value it was given.
    _SETTINGS GetSettings() const;

    void OnSelchangeVersion(int nIndex);

    // The controls, for the tests.
    QComboBox* m_pPort; // editable: this machine's serial devices, any text
    QCheckBox* m_pPostReset;
    QComboBox* m_cbVersion;
    QLineEdit* m_pResetAddr;
    QLabel* m_pResetAddrLabel;
    QLineEdit* m_pStartFlash;
    QLabel* m_pStartFlashLabel;
    QLineEdit* m_pProxy;
    QComboBox* m_pProxyType; // shown, never editable

private:
    void FillSerialPorts();

    _SETTINGS m_settings;
};
