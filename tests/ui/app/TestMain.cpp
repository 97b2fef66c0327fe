/*
 * Runs every registered Qt test class in name order, or only the one named by the first argument,
 * after pointing the config folder at a temporary directory and choosing the offscreen platform
 * when none is set. Each test starts with its settings wiped. A timer closes any modal message box
 * and marks the run failed. The exit code is 0 only when no test failed, the requested name was
 * found and no box appeared.
 */
#include "TestMain.h"

#include "ui/app/AppProfile.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

namespace {

// A function-local static is built on first use, so registrations made from other files' static
// initializers find it ready whatever their order.
std::map<std::string, std::function<QObject*()>>& Registry() {
    static std::map<std::string, std::function<QObject*()>> tests;
    return tests;
}

} // namespace

void RegisterTest(const char* pszName, std::function<QObject*()> create) {
    // A second registration under the same name replaces the first.
    Registry()[pszName] = std::move(create);
}

void ResetSettings() {
    CAppProfile profile;
    profile.clear();
    profile.sync();
}

int main(int argc, char* argv[]) {
    // Settings of their own, before anything reads a path.
    QTemporaryDir config;
    // This has to happen before QApplication and before any CAppProfile is built, so that every
    // settings path lands in the temporary folder, which is removed when config goes out of scope.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // An error box nobody expects would stop a test for good: report it,
    // close it and fail the run.
    bool bUnexpectedBox = false;
    QTimer boxWatch;
    // Polls every 500 ms, because a modal box blocks the test's own code and only an event loop
    // callback can still reach it.
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            qCritical("unexpected message box: %s", qPrintable(pBox->text()));
            bUnexpectedBox = true;
            pBox->reject();
        }
    });
    boxWatch.start(500);

    // For example, "ui_app_tests CTestFoo" runs only CTestFoo. A name that matches nothing leaves
    // bFound false, and the run exits with 1.
    std::string strOnly = argc > 1 ? argv[1] : "";
    int nFailed = 0;
    bool bFound = strOnly.empty();
    for (auto& [strName, create] : Registry()) {
        if (!strOnly.empty() && strOnly != strName)
            continue;
        bFound = true;
        ResetSettings();
        std::unique_ptr<QObject> pTest(create());
        // qExec gets only the program name, so the test-name argument is not parsed as a QTest
        // option. Its nonzero failure count adds to nFailed.
        nFailed += QTest::qExec(pTest.get(), QStringList{QString::fromLocal8Bit(argv[0])});
    }
    return nFailed == 0 && bFound && !bUnexpectedBox ? 0 : 1;
}
