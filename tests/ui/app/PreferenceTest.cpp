// Edit > Preference: the dialog starts from the stored settings, OK stores
// what it shows (hidden controls included), Cancel stores nothing, and
// "Update Boot Mode" hides the controls that mode does not use.
#include "TestMain.h"

#include "document/QuorvelDoc.h"
#include "ui/app/PreferenceDlg.h"
#include "ui/app/QuorvelApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// Runs Edit > Preference with act working the dialog; act ends it.
void RunPreference(CQuorvelApp& app, const std::function<void(CPreferenceDlg&)>& act) {
    // OnPreference blocks in the dialog's modal loop. The timer, set before the call, fires inside
    // that loop and retries every 10 ms until the dialog is the active modal widget. act must
    // accept or reject, or OnPreference never returns.
    bool bSeen = false;
    std::function<void()> poll;
    poll = [&] {
        auto* pDlg = qobject_cast<CPreferenceDlg*>(QApplication::activeModalWidget());
        if (!pDlg) {
            QTimer::singleShot(10, poll);
            return;
        }
        bSeen = true;
        act(*pDlg);
    };
    QTimer::singleShot(0, poll);
    app.OnPreference();
    // bSeen shows that act actually ran before OnPreference returned.
    QVERIFY(bSeen);
}

QByteArray SettingsFileText() {
    QFile file(QString::fromStdString(SettingsFilePath().string()));
    // A missing settings file reads as empty, so comparing before and after still works on a first
    // run.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How many of "StartFlash", "Reset Addr" (edits and labels) and "Post Reset"
// are hidden: 0 or all 5.
int HiddenBootModeControls(const CPreferenceDlg& dlg) {
    const QWidget* controls[] = {dlg.m_pStartFlash, dlg.m_pStartFlashLabel, dlg.m_pResetAddr,
                                 dlg.m_pResetAddrLabel, dlg.m_pPostReset};
    return static_cast<int>(std::count_if(std::begin(controls), std::end(controls),
                                          [](const QWidget* p) { return p->isHidden(); }));
}

} // namespace

class PreferenceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<CQuorvelApp> m_pApp;

private slots:
    // Each test gets a new app started on reset settings; cleanup destroys it.
    void init() {
        ResetSettings();
        m_pApp = std::make_unique<CQuorvelApp>();
        QVERIFY(m_pApp->InitInstance({}, false));
    }
    void cleanup() { m_pApp.reset(); }

    void FirstRunShowsTheDefaultsAndCancelStoresNothing() {
        const QByteArray before = SettingsFileText();
        RunPreference(*m_pApp, [](CPreferenceDlg& dlg) {
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Dialog"));
            QCOMPARE(dlg.m_pPort->currentText(), QString());
            QVERIFY(dlg.m_pPort->isEditable());
            QVERIFY(!dlg.m_pPostReset->isChecked());
            QCOMPARE(dlg.m_cbVersion->currentText(), QStringLiteral("Boot Version 1"));
            QCOMPARE(dlg.m_pStartFlash->text(), QStringLiteral("1D010000"));
            QCOMPARE(dlg.m_pResetAddr->text(), QStringLiteral("1D010000"));
            QCOMPARE(dlg.m_pProxy->text(), QString());
            QCOMPARE(dlg.m_pProxyType->currentText(), QStringLiteral("SOCKS5"));
            // In this first-run state, with an empty proxy, the type chooser is disabled.
            QVERIFY(!dlg.m_pProxyType->isEnabled());
            QCOMPARE(HiddenBootModeControls(dlg), 0);
            dlg.m_pPort->setEditText(QStringLiteral("board.local:5000"));
            dlg.m_pProxy->setText(QStringLiteral("proxy:1080"));
            // The port and proxy were edited before reject, yet the file's bytes stay the same and
            // the next run shows an empty port again.
            dlg.reject();
        });
        QCOMPARE(SettingsFileText(), before);
        RunPreference(*m_pApp, [](CPreferenceDlg& dlg) {
            QCOMPARE(dlg.m_pPort->currentText(), QString());
            dlg.reject();
        });
    }

    void OkStoresEveryValue() {
        RunPreference(*m_pApp, [](CPreferenceDlg& dlg) {
            dlg.m_pPort->setEditText(QStringLiteral("127.0.0.1:5000"));
            dlg.m_pPostReset->setChecked(true);
            // The combo index is stored as the version number: index 2 is saved as m_Version 2.
            // Index 0 is "Boot Version 1" and index 3 is "Update Boot Mode".
            dlg.m_cbVersion->setCurrentIndex(2);
            dlg.m_pResetAddr->setText(QStringLiteral("1D001000"));
            dlg.m_pStartFlash->setText(QStringLiteral("1D008000"));
            dlg.m_pProxy->setText(QStringLiteral("proxy:1080"));
            dlg.accept();
        });
        const _SETTINGS stored = LoadSettings();
        QCOMPARE(stored.m_Port, std::wstring(L"127.0.0.1:5000"));
        QCOMPARE(stored.m_PostReset, 1);
        QCOMPARE(stored.m_Version, 2);
        QCOMPARE(stored.m_ResetAddr, std::wstring(L"1D001000"));
        QCOMPARE(stored.m_StartFlash, std::wstring(L"1D008000"));
        QCOMPARE(stored.m_Proxy, std::wstring(L"proxy:1080"));
        // The proxy type was never touched, so the "SOCKS5" shown at start is stored as 2.
        QCOMPARE(stored.m_ProxyType, 2);
        // OK also updates the document's own copy of the settings, not only the stored file.
        QCOMPARE(m_pApp->Doc().m_dlgPref.m_Port, stored.m_Port);
    }

    void UpdateBootModeHidesItsUnusedControls() {
        RunPreference(*m_pApp, [](CPreferenceDlg& dlg) {
            dlg.m_pStartFlash->setText(QStringLiteral("1D008000"));
            dlg.m_pPostReset->setChecked(true);
            // Changing the index hides or shows the five controls at once, while the dialog is
            // still open.
            dlg.m_cbVersion->setCurrentIndex(3);
            QCOMPARE(HiddenBootModeControls(dlg), 5);
            dlg.m_cbVersion->setCurrentIndex(0);
            QCOMPARE(HiddenBootModeControls(dlg), 0);
            dlg.m_cbVersion->setCurrentIndex(3);
            dlg.accept(); // hidden values are stored as they are
        });
        const _SETTINGS stored = LoadSettings();
        QCOMPARE(stored.m_Version, 3);
        QCOMPARE(stored.m_StartFlash, std::wstring(L"1D008000"));
        // The hidden controls' values were still saved.
        QCOMPARE(stored.m_PostReset, 1);
        // Opened with "Update Boot Mode" stored: hidden from the start.
        RunPreference(*m_pApp, [](CPreferenceDlg& dlg) {
            QCOMPARE(dlg.m_cbVersion->currentText(), QStringLiteral("Update Boot Mode"));
            QCOMPARE(HiddenBootModeControls(dlg), 5);
            dlg.reject();
        });
    }
};

QUORVEL_UI_TEST(PreferenceTest);

#include "PreferenceTest.moc"
