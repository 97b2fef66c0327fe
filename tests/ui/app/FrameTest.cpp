// The main frame and the application around it: looks that persist, the
// commands' states, opening files (again, from the recent list, from a later
// start), and user toolbars with their pictures.
#include "TestMain.h"

#include "document/QuorvelDoc.h"
#include "ui/app/AppProfile.h"
#include "ui/app/CommandIds.h"
#include "ui/app/CustomizeDlg.h"
#include "ui/app/InstanceChannel.h"
#include "ui/app/MainFrame.h"
#include "ui/app/OutputWnd.h"
#include "ui/app/QuorvelApp.h"
#include "ui/app/QuorvelView.h"
#include "ui/app/UserToolbars.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <future>

namespace {

// A real HEX image shared by several tests; opening it gives the grid more than two rows, which
// the tests check as a sign that the file was read.
const QString EXAMPLE = QStringLiteral(QUORVEL_TESTDATA "/pic32-hex/EXAMPLE_MX1.hex");

// Truncate makes a second write to the same path replace the old records completely, which the
// reopen test depends on.
void WriteFile(const QString& strPath, const QByteArray& text) {
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Returns the top-level menu titles in menu-bar order, with their ampersand mnemonics still in
// place, so comparisons must spell "&File" and not "File".
QStringList MenuTitles(CMainFrame& frame) {
    QStringList titles;
    for (QAction* pMenu : frame.menuBar()->actions())
        titles << pMenu->text();
    return titles;
}

} // namespace

class FrameTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before every slot, so each test starts from freshly reset settings rather
    // than from the looks, recent files or toolbars a previous test stored.
    void init() {
        // "Update Boot Mode" prepares any image without inserting words, so
        // no error box interrupts these tests.
        ResetSettings();
        // Written after ResetSettings; the reverse order would let the reset wipe this value.
        CAppProfile().setValue("Settings/Version", 3);
    }

    // Three frames are built one after another; each brace block ends a frame's life, so each
    // later frame sees only what the earlier one left in the profile.
    void LooksPersistAndCarryTheRadioMark() {
        {
            CMainFrame frame;
            // With reset settings the default look is 214, and its command carries the radio mark.
            QCOMPARE(frame.LookId(), 214u);
            QVERIFY(frame.Command(214)->isChecked());
            frame.Command(216)->trigger(); // "Black Style"
            QCOMPARE(frame.LookId(), 216u);
            QVERIFY(frame.Command(216)->isChecked() && !frame.Command(214)->isChecked());
            // The look changes the application-wide palette, not only the frame's own palette; a
            // window lightness below 128 means a dark scheme was applied.
            QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 128);
        }
        QCOMPARE(CAppProfile().value("Workspace/ApplicationLook").toUInt(), 216u);
        {
            CMainFrame frame;
            QCOMPARE(frame.LookId(), 216u);
            QVERIFY(frame.Command(216)->isChecked());
            // OnLook is called directly instead of through the action, and the palette turns light
            // again, so both paths apply a look.
            frame.OnLook(210);
            QVERIFY(QApplication::palette().color(QPalette::Window).lightness() >= 128);
        }
        // An unknown look: no radio mark, the value written back unchanged.
        CAppProfile().setValue("Workspace/ApplicationLook", 300);
        // 300 lies outside the nine look commands 210 to 218 checked below, so no action can match
        // it.
        CMainFrame frame;
        QCOMPARE(frame.LookId(), 300u);
        for (UINT nId = 210; nId <= 218; ++nId)
            QVERIFY(!frame.Command(nId)->isChecked());
        // The frame neither replaces nor clamps the unknown id; 300 is still what the profile
        // holds.
        QCOMPARE(CAppProfile().value("Workspace/ApplicationLook").toUInt(), 300u);
    }

    // The app is started with no files and false, unlike LaterStartHandsItsFileOver, which passes
    // true so that it can receive a handed-over file.
    void MenusAndCommandStates() {
        CQuorvelApp app;
        QVERIFY(app.InitInstance({}, false));
        CMainFrame& frame = app.Frame();
        QVERIFY(QFile::exists(QStringLiteral(":/icons/quorvel-48.png"))); // icons registered
        // The order is exact, and the last title has no mnemonic.
        QCOMPARE(MenuTitles(frame), (QStringList{"&File", "&Edit", "&View", "&Help", "Update"}));
        QCOMPARE(frame.windowTitle(), QStringLiteral("Untitled - Quorvel"));
        // Nothing may write over the opened HEX file.
        for (UINT nId : {ID_FILE_SAVE, ID_FILE_SAVE_AS})
            QVERIFY(!frame.Command(nId)->isEnabled());
        // Only Open's shortcut is pinned down; Cut is only required to carry two shortcuts.
        QCOMPARE(frame.Command(ID_FILE_OPEN)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(frame.Command(ID_EDIT_CUT)->shortcuts().size(), 2);
        // The Update commands need an image.
        QVERIFY(!frame.Command(ID_PROGRAM)->isEnabled());
        // The true argument makes the app read the file; OpenReadsAgainOtherOpensOnlyActivate
        // shows that false only activates a file that is already open.
        QVERIFY(app.OpenDocumentFile(EXAMPLE, true));
        QCOMPARE(frame.windowTitle(), QStringLiteral("EXAMPLE_MX1.hex - Quorvel"));
        for (UINT nId : {ID_PROGRAM, ID_VERIFY, ID_READ_USERID})
            QVERIFY(frame.Command(nId)->isEnabled());
        // Stop stays disabled whenever no job runs, even with an image loaded.
        QVERIFY(!frame.Command(ID_STOP_JOB)->isEnabled());
        QVERIFY(frame.View().Model().GridRows() > 2);
        frame.Command(ID_FILE_NEW)->trigger();
        // New leaves the header row alone (1 row), unlike a never-updated view, which also has an
        // empty 00000000 row (2 rows, see StartsWithOneEmptyAddressRow).
        QCOMPARE(frame.View().Model().GridRows(), 1);
        QVERIFY(!frame.Command(ID_PROGRAM)->isEnabled());
        QCOMPARE(frame.windowTitle(), QStringLiteral("Untitled - Quorvel"));
    }

    // Open reads the open file again; the recent list and drops only bring
    // it to the front; both put the file first in the list of four.
    void OpenReadsAgainOtherOpensOnlyActivate() {
        // The directory and its files are deleted when the test ends.
        QTemporaryDir dir;
        const QString strFile = dir.filePath("app.hex");
        // The first data byte of this image shows as "11" in grid cell (1, 1); the rewrite at the
        // next write changes it so a real re-read shows "55".
        WriteFile(strFile, ":040000001122334452\n:00000001FF\n");
        CQuorvelApp app;
        QVERIFY(app.InitInstance({strFile}, false));
        const CHexGridModel& model = app.Frame().View().Model();
        QCOMPARE(model.GridText(1, 1), QStringLiteral("11"));

        WriteFile(strFile, ":040000005566778842\n:00000001FF\n");
        // false with the path that is already open only activates it, so the grid keeps the old
        // "11" although the file on disk has changed.
        QVERIFY(app.OpenDocumentFile(strFile, false));
        QCOMPARE(model.GridText(1, 1), QStringLiteral("11"));
        QVERIFY(app.OpenDocumentFile(strFile, true));
        QCOMPARE(model.GridText(1, 1), QStringLiteral("55"));

        QStringList names;
        // Six distinct files have now been opened: app.hex, then f0 to f4. The list keeps the four
        // newest, newest first, so app.hex and f0 fall off.
        for (int i = 0; i < 5; ++i) {
            names << dir.filePath(QStringLiteral("f%1.hex").arg(i));
            WriteFile(names.last(), ":00000001FF\n");
            app.OpenDocumentFile(names.last(), false);
        }
        const QStringList expected{names[4], names[3], names[2], names[1]};
        QCOMPARE(app.RecentFiles(), expected);
        QStringList menu;
        // The first menu-bar action is File (see the order in MenusAndCommandStates). Recent-file
        // entries are found by their command id in the range from ID_FILE_MRU_FILE1 up to
        // MRU_FILE_COUNT slots, and hidden slots are skipped.
        for (QAction* pAction : app.Frame().menuBar()->actions().first()->menu()->actions())
            if (pAction->data().toUInt() >= ID_FILE_MRU_FILE1 &&
                pAction->data().toUInt() < ID_FILE_MRU_FILE1 + MRU_FILE_COUNT &&
                pAction->isVisible())
                menu << pAction->text();
        QCOMPARE(menu.size(), 4);
        // The entries are numbered with a mnemonic prefix, and the newest file, f4.hex, takes "&1
        // ".
        QVERIFY(menu.first().startsWith(QStringLiteral("&1 ")) && menu.first().endsWith("f4.hex"));
    }

    void DroppedFileOpens() {
        CQuorvelApp app;
        QVERIFY(app.InitInstance({}, false));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(EXAMPLE)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // The drag-enter must be accepted, or a real drag would never deliver the drop that
        // follows.
        QApplication::sendEvent(&app.Frame(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&app.Frame(), &drop);
        // The stored document path is absolute, even though EXAMPLE is compared through QFileInfo.
        QCOMPARE(app.DocumentPath(), QFileInfo(EXAMPLE).absoluteFilePath());
        QVERIFY(app.Frame().View().Model().GridRows() > 2);
    }

    // Edit > Copy works on the output box: only with the focus there and
    // text selected.
    void EditCopyFollowsTheOutputSelection() {
        CQuorvelApp app;
        QVERIFY(app.InitInstance({}, false));
        // Focus only settles in an active window, and Copy's state follows focus, so the window is
        // activated and waited for first.
        QApplication::setActiveWindow(&app.Frame());
        QVERIFY(QTest::qWaitForWindowActive(&app.Frame()));
        COutBox& box = app.Frame().OutputPane().OutBox();
        OutPrintf(L"Reset OK\r\n");
        // Output reaches the box later than OutPrintf returns, so QTRY polls the event loop until
        // the text arrives.
        QTRY_VERIFY(box.toPlainText().contains(QStringLiteral("Reset OK")));
        QAction* pCopy = app.Frame().Command(ID_EDIT_COPY);
        box.setFocus();
        QTRY_VERIFY(box.hasFocus());
        // Focus alone does not enable Copy; the box also needs a selection.
        QVERIFY(!pCopy->isEnabled());
        box.selectAll();
        QTRY_VERIFY(pCopy->isEnabled());
        QApplication::clipboard()->clear();
        pCopy->trigger();
        // The "\r\n" written to the output comes back as a plain "\n" on the clipboard.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Reset OK\n"));
        app.Frame().View().setFocus();
        // The selection is still in the box, but once focus moves to the view, Copy turns off.
        QTRY_VERIFY(!pCopy->isEnabled());
    }

    void LaterStartHandsItsFileOver() {
        CQuorvelApp app;
        QVERIFY(app.InitInstance({}, true));
        // The later start is another process; here another thread.
        auto handOff =
            std::async(std::launch::async, [] { return CInstanceChannel::HandOff({EXAMPLE}); });
        // HandOff runs on a thread because it must wait for this app to accept the file, and that
        // takes the main thread's event loop, which QTRY keeps running here.
        QTRY_COMPARE(app.DocumentPath(), QFileInfo(EXAMPLE).absoluteFilePath());
        // get() is called only after the file has arrived, and HandOff reports success as true.
        QVERIFY(handOff.get());
        QVERIFY(app.Frame().View().Model().GridRows() > 2);
    }

    void UserToolbarsWithTheirPictures() {
        QTemporaryDir dir;
        const QString strOld = QDir::currentPath();
        // UserImages.bmp is looked up in the current directory, so the test switches to the
        // temporary one; the end of the test restores the old directory.
        QDir::setCurrent(dir.path());
        // Only the size matters: a 48 by 16 strip yields the three pictures checked below.
        QImage strip(48, 16, QImage::Format_RGB32);
        strip.fill(Qt::red);
        QVERIFY(strip.save(dir.filePath("UserImages.bmp")));
        {
            CMainFrame frame;
            QCOMPARE(frame.UserToolbars().UserImages().size(), size_t(3));
            // The dialog is created on the heap and deleted before the frame at the end of the
            // block, while the frame it refers to still exists.
            auto* pDlg = new CCustomizeDlg(frame);
            // Eleven requests still leave exactly USER_TOOLBAR_COUNT toolbars, and the first of
            // them, "Mine 0", is the front one used below.
            for (int i = 0; i < 11; ++i)
                pDlg->OnNewToolbar(QStringLiteral("Mine %1").arg(i));
            QCOMPARE(frame.UserToolbars().Toolbars().size(), size_t(USER_TOOLBAR_COUNT));
            QToolBar* pBar = frame.UserToolbars().Toolbars().front();
            pDlg->ToolbarList().setCurrentItem(
                pDlg->ToolbarList().findItems("Mine 0", Qt::MatchExactly).first());
            pDlg->CommandList().setCurrentItem(
                pDlg->CommandList().findItems("Program", Qt::MatchExactly).first());
            pDlg->OnAddCommand();
            pDlg->CommandList().setCurrentItem(
                pDlg->CommandList().findItems("Verify", Qt::MatchExactly).first());
            pDlg->OnAddCommand();
            // Selecting a button, with pictures available, enables the picture chooser.
            pDlg->ButtonList().setCurrentRow(0);
            QVERIFY(pDlg->ImageBox().isEnabled());
            // Picture index 2 is the last of the three from the strip; it is set through the
            // frame's toolbars, not the dialog.
            frame.UserToolbars().SetButtonImage(pBar, 0, 2);
            pDlg->ButtonList().setCurrentRow(1);
            // Row 1 is Verify, so removing it leaves only Program.
            pDlg->OnRemoveButton();
            const auto buttons = frame.UserToolbars().Buttons(pBar);
            QCOMPARE(buttons.size(), size_t(1));
            QCOMPARE(buttons[0].nId, UINT(ID_PROGRAM));
            QCOMPARE(buttons[0].nImage, 2);
            // The button follows its command's state.
            frame.Command(ID_PROGRAM)->setEnabled(false);
            // Disabling Program disables the toolbar's copy of it, even though the state was set
            // directly on the action.
            QVERIFY(!pBar->actions().first()->isEnabled());
            // Saved explicitly so the next frame finds the toolbar, its one button and its picture
            // index 2.
            frame.SaveWorkspace();
            delete pDlg;
        }
        {
            CMainFrame frame;
            QCOMPARE(frame.UserToolbars().Toolbars().size(), size_t(USER_TOOLBAR_COUNT));
            const auto buttons =
                frame.UserToolbars().Buttons(frame.UserToolbars().Toolbars().front());
            QCOMPARE(buttons.size(), size_t(1));
            QCOMPARE(buttons[0].nImage, 2);
        }
        // Without the bitmap there is no picture to choose.
        QFile::remove(dir.filePath("UserImages.bmp"));
        CMainFrame frame;
        // Once the bitmap is gone, the saved toolbar still loads, but no pictures do.
        QVERIFY(frame.UserToolbars().UserImages().empty());
        CCustomizeDlg dlg(frame);
        dlg.ToolbarList().setCurrentItem(
            dlg.ToolbarList().findItems("Mine 0", Qt::MatchExactly).first());
        dlg.ButtonList().setCurrentRow(0);
        // A button is selected but no pictures exist, so the chooser stays disabled.
        QVERIFY(!dlg.ImageBox().isEnabled());
        QDir::setCurrent(strOld);
    }
};

QUORVEL_UI_TEST(FrameTest);

#include "FrameTest.moc"
