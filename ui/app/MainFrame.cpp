/*
 * Builds the main window and owns every command as a QAction, keyed by its command number in
 * m_commands. The constructor runs CreateCommands first, because the look, the menus and the
 * toolbar all fetch their actions through Command. It then applies the stored look and lays out
 * the menus, toolbar, status bar, view and output pane. Recent-file choices and dropped files
 * leave the window only as signals. The look, the status bar's progress and lock indicators, pane
 * switching and the layout saved under "Workspace" are handled here. An application-wide event
 * filter feeds key events to the lock indicators until the destructor removes it.
 */
#include "ui/app/MainFrame.h"

#include "ui/app/AppProfile.h"
#include "ui/app/AppResources.h"
#include "ui/app/CommandIcons.h"
#include "ui/app/CommandIds.h"
#include "ui/app/CustomizeDlg.h"
#include "ui/app/Looks.h"
#include "ui/app/OutputWnd.h"
#include "ui/app/QuorvelView.h"
#include "ui/app/UserToolbars.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Increase when the layout of bars and panes changes incompatibly.
constexpr int WORKSPACE_VERSION = 1;

// X11 modifier bits of the lock keys as key events report them.
constexpr quint32 X11_LOCK_MASK = 0x02; // Caps Lock
constexpr quint32 X11_MOD2_MASK = 0x10; // Num Lock

} // namespace

CMainFrame::CMainFrame(QWidget* pParent)
    : QMainWindow(pParent), m_pView(new CQuorvelView(this)), m_pOutputPane(nullptr),
      m_pUserToolbars(new CUserToolbars(*this)) {
    InitAppResources();
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quorvel-256.png")));
    // The stored look, or the default id on first run; OnLook below installs it and writes it
    // back.
    m_nLookId = CAppProfile()
                    .value(QStringLiteral("Workspace/ApplicationLook"), ID_VIEW_APPLOOK_DEFAULT)
                    .toUInt();
    setDockOptions(AnimatedDocks | AllowTabbedDocks | AllowNestedDocks);

    CreateCommands();
    // OnLook needs m_pLookGroup and the look actions, so it must follow CreateCommands.
    OnLook(m_nLookId);
    CreateMenus();
    CreateToolbar();
    CreateStatusBar();

    setCentralWidget(m_pView);
    // The pane is created after the menus; FillPaneMenu reaches it only when a menu opens, and it
    // exists by then.
    m_pOutputPane = new COutputWnd(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_pOutputPane);

    // Button pictures for user toolbars, when the working directory has them.
    m_pUserToolbars->LoadUserImages(QDir::current().filePath(QStringLiteral("UserImages.bmp")));
    CAppProfile profile;
    m_pUserToolbars->Load(profile);

    setAcceptDrops(true);
    // The filter is installed on the application rather than the window, so key events sent to any
    // widget reach UpdateLockIndicators.
    qApp->installEventFilter(this);
    resize(900, 640);
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
}

QAction* CMainFrame::AddCommand(UINT nId, const QString& strText, const QString& strTip,
                                const QList<QKeySequence>& keys) {
    // data() carries the command number; a repeated id replaces the earlier entry in m_commands.
    auto* pAction = new QAction(CommandIcon(nId), strText, this);
    pAction->setData(nId);
    pAction->setStatusTip(strTip);
    QString strTool = strText;
    // The tooltip drops mnemonics and ellipses: "&Open..." becomes "Open" and "Save &As..."
    // becomes "Save As".
    pAction->setToolTip(strTool.remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    pAction->setShortcuts(keys);
    addAction(pAction); // shortcuts work while the menu bar is hidden too
    m_commands[nId] = pAction;
    return pAction;
}

QAction* CMainFrame::Command(UINT nId) const {
    auto it = m_commands.find(nId);
    // Returns null for an id that was never added.
    return it == m_commands.end() ? nullptr : it->second;
}

void CMainFrame::CreateCommands() {
    using K = QKeySequence;
    AddCommand(ID_FILE_NEW, "&New", "Create a new document", {K(Qt::CTRL | Qt::Key_N)});
    AddCommand(ID_FILE_OPEN, "&Open...", "Open an existing document", {K(Qt::CTRL | Qt::Key_O)});
    AddCommand(ID_FILE_SAVE, "&Save", "Save the active document", {K(Qt::CTRL | Qt::Key_S)});
    AddCommand(ID_FILE_SAVE_AS, "Save &As...", "Save the active document with a new name");
    AddCommand(ID_FILE_PRINT, "&Print...", "Print the active document");
    AddCommand(ID_APP_EXIT, "E&xit", "Quit the application");
    AddCommand(ID_EDIT_UNDO, "&Undo", "Undo the last action",
               {K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)});
    AddCommand(ID_EDIT_CUT, "Cu&t", "Cut the selection and put it on the Clipboard",
               {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)});
    AddCommand(ID_EDIT_COPY, "&Copy", "Copy the selection and put it on the Clipboard",
               {K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert)});
    AddCommand(ID_EDIT_PASTE, "&Paste", "Insert Clipboard contents",
               {K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)});
    AddCommand(ID_PREFERENCE, "Preference", "Change the port, the boot version and the addresses");
    AddCommand(ID_VIEW_CUSTOMIZE, "Customize...", "Customize the toolbars");
    AddCommand(ID_APP_ABOUT, "&About Quorvel...", "Display program information and version");
    AddCommand(ID_PROGRAM, "Program", "Write the prepared image into the board and start it");
    AddCommand(ID_VERIFY, "Verify", "Compare the board's flash with the prepared image");
    AddCommand(ID_READ_USERID, "Read User ID", "Read the board's user ID");
    AddCommand(ID_STOP_JOB, "Stop", "Stop the running job");
    AddCommand(ID_NEXT_PANE, "Next Pane", "Switch to the next window pane", {K(Qt::Key_F6)});
    AddCommand(ID_PREV_PANE, "Previous Pane", "Switch back to the previous window pane",
               {K(Qt::SHIFT | Qt::Key_F6)});

    // No save format and nothing to print: these stay off, so the opened
    // HEX file is never written over.
    for (UINT nId : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT, ID_EDIT_UNDO, ID_EDIT_CUT,
                     ID_EDIT_PASTE, ID_EDIT_COPY})
        Command(nId)->setEnabled(false);

    connect(Command(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);
    connect(Command(ID_VIEW_CUSTOMIZE), &QAction::triggered, this, &CMainFrame::OnCustomize);
    connect(Command(ID_NEXT_PANE), &QAction::triggered, this, [this] { OnNextPane(1); });
    connect(Command(ID_PREV_PANE), &QAction::triggered, this, [this] { OnNextPane(-1); });

    m_pLookGroup = new QActionGroup(this);
    // ExclusiveOptional lets the group have no checked item, which OnLook needs when it is given
    // an id outside the looks.
    m_pLookGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const _LOOK& look : g_looks) {
        QAction* pAction = AddCommand(look.nId, look.pszMenuText, "Activate this look");
        pAction->setCheckable(true);
        m_pLookGroup->addAction(pAction);
        // The id is copied into the lambda, so each item applies its own look.
        connect(pAction, &QAction::triggered, this, [this, nId = look.nId] { OnLook(nId); });
    }

    // The ids offered for user toolbars.
    m_customizable = {ID_FILE_NEW, ID_FILE_OPEN,   ID_EDIT_COPY, ID_PREFERENCE, ID_PROGRAM,
                      ID_VERIFY,   ID_READ_USERID, ID_STOP_JOB,  ID_APP_ABOUT,  ID_APP_EXIT};
}

void CMainFrame::CreateMenus() {
    m_pFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_pFileMenu->addAction(Command(ID_FILE_NEW));
    m_pFileMenu->addAction(Command(ID_FILE_OPEN));
    m_pFileMenu->addAction(Command(ID_FILE_SAVE));
    m_pFileMenu->addAction(Command(ID_FILE_SAVE_AS));
    m_pFileMenu->addSeparator();
    // A disabled placeholder: recent entries are inserted above it, and it is shown only while the
    // list is empty.
    m_pRecentAnchor = m_pFileMenu->addAction(QStringLiteral("Recent File"));
    m_pRecentAnchor->setEnabled(false);
    m_pFileMenu->addSeparator();
    m_pFileMenu->addAction(Command(ID_APP_EXIT));

    QMenu* pEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
    pEdit->addAction(Command(ID_EDIT_UNDO));
    pEdit->addSeparator();
    pEdit->addAction(Command(ID_EDIT_CUT));
    pEdit->addAction(Command(ID_EDIT_COPY));
    pEdit->addAction(Command(ID_EDIT_PASTE));
    pEdit->addSeparator();
    pEdit->addAction(Command(ID_PREFERENCE));

    QMenu* pViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    QMenu* pPanes = pViewMenu->addMenu(QStringLiteral("&Toolbars and Docking Windows"));
    // The submenu is rebuilt each time it opens, so toolbars created since the last time are
    // listed.
    connect(pPanes, &QMenu::aboutToShow, this, [this, pPanes] { FillPaneMenu(pPanes); });
    QAction* pStatus = pViewMenu->addAction(QStringLiteral("&Status Bar"));
    pStatus->setData(ID_VIEW_STATUS_BAR);
    pStatus->setStatusTip(QStringLiteral("Show or hide the status bar"));
    pStatus->setCheckable(true);
    pStatus->setChecked(true);
    connect(pStatus, &QAction::toggled, this, [this](bool bOn) { statusBar()->setVisible(bOn); });
    // Registered like the other commands, so LoadWorkspace can reach it through Command.
    m_commands[ID_VIEW_STATUS_BAR] = pStatus;
    QMenu* pLooks = pViewMenu->addMenu(QStringLiteral("&Application Look"));
    // The first five looks go straight into Application Look, and the remaining four go into the
    // submenu created next.
    for (int i = 0; i < LOOK_OFFICE2007_FIRST; ++i)
        pLooks->addAction(Command(g_looks[i].nId));
    QMenu* pOffice2007 = pLooks->addMenu(QStringLiteral("Office 200&7"));
    for (size_t i = LOOK_OFFICE2007_FIRST; i < std::size(g_looks); ++i)
        pOffice2007->addAction(Command(g_looks[i].nId));

    menuBar()->addMenu(QStringLiteral("&Help"))->addAction(Command(ID_APP_ABOUT));

    QMenu* pUpdate = menuBar()->addMenu(QStringLiteral("Update"));
    pUpdate->addAction(Command(ID_PROGRAM));
    pUpdate->addAction(Command(ID_VERIFY));
    pUpdate->addAction(Command(ID_READ_USERID));
    pUpdate->addSeparator();
    pUpdate->addAction(Command(ID_STOP_JOB));
}

void CMainFrame::CreateToolbar() {
    m_pToolBar = addToolBar(QStringLiteral("Standard"));
    // saveState and restoreState identify toolbars by object name, so the name must be set.
    m_pToolBar->setObjectName(QStringLiteral("Standard"));
    m_pToolBar->setIconSize(QSize(16, 16));
    m_pToolBar->addAction(Command(ID_FILE_NEW));
    m_pToolBar->addAction(Command(ID_FILE_OPEN));
    m_pToolBar->addAction(Command(ID_FILE_SAVE));
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(Command(ID_EDIT_CUT));
    m_pToolBar->addAction(Command(ID_EDIT_COPY));
    m_pToolBar->addAction(Command(ID_EDIT_PASTE));
    m_pToolBar->addSeparator();
    m_pToolBar->addAction(Command(ID_FILE_PRINT));
    m_pToolBar->addAction(Command(ID_APP_ABOUT));
    AddCustomizeButton(m_pToolBar, Command(ID_VIEW_CUSTOMIZE));
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* pBar = statusBar();
    // The message pane falls back to "Ready" whenever nothing else is shown.
    connect(pBar, &QStatusBar::messageChanged, pBar, [pBar](const QString& strText) {
        if (strText.isEmpty())
            pBar->showMessage(QStringLiteral("Ready"));
    });
    pBar->showMessage(QStringLiteral("Ready"));
    m_pProgress = new QProgressBar(pBar);
    m_pProgress->setMaximumWidth(220);
    m_pProgress->setTextVisible(true);
    m_pProgress->hide();
    pBar->addPermanentWidget(m_pProgress);
    const char* const texts[3] = {"CAP", "NUM", "SCRL"};
    // The indicators are, in order, Caps, Num and Scroll Lock; UpdateLockIndicators addresses them
    // by index.
    for (int i = 0; i < 3; ++i) {
        m_pIndicators[i] = new QLabel(QString::fromLatin1(texts[i]), pBar);
        m_pIndicators[i]->setAlignment(Qt::AlignCenter);
        // Each label is as wide as "SCRL" plus 12 pixels, so all three match and keep their width.
        m_pIndicators[i]->setMinimumWidth(
            m_pIndicators[i]->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        m_pIndicators[i]->setEnabled(false); // greyed while the lock is off
        pBar->addPermanentWidget(m_pIndicators[i]);
    }
}

void CMainFrame::FillPaneMenu(QMenu* pMenu) {
    // Toolbar and dock toggle actions belong to their bars, so clearing the menu removes them
    // without deleting them.
    pMenu->clear();
    for (QToolBar* pBar : findChildren<QToolBar*>())
        pMenu->addAction(pBar->toggleViewAction());
    pMenu->addAction(m_pOutputPane->toggleViewAction());
    pMenu->addSeparator();
    pMenu->addAction(Command(ID_VIEW_CUSTOMIZE));
}

QMenu* CMainFrame::createPopupMenu() {
    // A new menu is built on each call; QMainWindow asks for it when a bar or dock area is
    // right-clicked.
    auto* pMenu = new QMenu(this);
    FillPaneMenu(pMenu);
    return pMenu;
}

void CMainFrame::OnLook(UINT nLookId) {
    // Shows a busy cursor while the style may be rebuilt; restoreOverrideCursor at the end must
    // stay paired with this call.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_nLookId = nLookId;
    ApplyLook(nLookId);
    // The radio mark: on the look's item, on none for an unknown id.
    if (QAction* pChecked = m_pLookGroup->checkedAction())
        pChecked->setChecked(false);
    if (QAction* pLook = Command(nLookId); pLook && pLook->isCheckable())
        pLook->setChecked(true);
    // The id is stored as given, even when ApplyLook mapped it to another scheme.
    CAppProfile().setValue(QStringLiteral("Workspace/ApplicationLook"), nLookId);
    QApplication::restoreOverrideCursor();
}

void CMainFrame::SetRecentFiles(const QStringList& files) {
    // Deleting an action also removes it from the File menu.
    for (QAction* pAction : m_recent)
        delete pAction;
    m_recent.clear();
    m_pRecentAnchor->setVisible(files.isEmpty());
    // At most MRU_FILE_COUNT entries, numbered from 1 as mnemonics; the first reads "&1 " followed
    // by the path with native separators.
    for (int i = 0; i < files.size() && i < MRU_FILE_COUNT; ++i) {
        const QString strPath = files[i];
        auto* pAction = new QAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(strPath)), this);
        pAction->setData(ID_FILE_MRU_FILE1 + i);
        pAction->setStatusTip(QStringLiteral("Open this document"));
        // Each entry starts in Open's current state, and the connection below keeps it in step.
        pAction->setEnabled(Command(ID_FILE_OPEN)->isEnabled());
        connect(pAction, &QAction::triggered, this,
                [this, strPath] { emit recentFileChosen(strPath); });
        m_pFileMenu->insertAction(m_pRecentAnchor, pAction);
        m_recent.push_back(pAction);
    }
    // The recent files follow the state of Open (both are off during a job).
    disconnect(Command(ID_FILE_OPEN), &QAction::changed, this, nullptr);
    connect(Command(ID_FILE_OPEN), &QAction::changed, this, [this] {
        for (QAction* pAction : m_recent)
            pAction->setEnabled(Command(ID_FILE_OPEN)->isEnabled());
    });
}

void CMainFrame::ShowProgress(const QString& strPass, unsigned nDone, unsigned nTotal) {
    if (nTotal == 0) {
        m_pProgress->hide();
        return;
    }
    // The range is the total itself and nDone is clamped to it; %p becomes the percentage, so
    // "Verify" at 50 of 200 shows "Verify 25%".
    m_pProgress->setRange(0, static_cast<int>(nTotal));
    m_pProgress->setValue(static_cast<int>(std::min(nDone, nTotal)));
    m_pProgress->setFormat(strPass + QStringLiteral(" %p%"));
    m_pProgress->show();
}

void CMainFrame::LoadWorkspace() {
    CAppProfile profile;
    profile.beginGroup(QStringLiteral("Workspace"));
    restoreGeometry(profile.value(QStringLiteral("Geometry")).toByteArray());
    // With a different WORKSPACE_VERSION, restoreState rejects the saved state and the layout
    // stays as built.
    restoreState(profile.value(QStringLiteral("State")).toByteArray(), WORKSPACE_VERSION);
    profile.endGroup();
    // Setting the check fires toggled, which applies the same visibility, so the mark and the bar
    // agree.
    Command(ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
}

void CMainFrame::SaveWorkspace() const {
    CAppProfile profile;
    // User toolbars are written first, outside the Workspace group.
    m_pUserToolbars->Save(profile);
    profile.beginGroup(QStringLiteral("Workspace"));
    profile.setValue(QStringLiteral("Geometry"), saveGeometry());
    profile.setValue(QStringLiteral("State"), saveState(WORKSPACE_VERSION));
    profile.endGroup();
}

void CMainFrame::OnCustomize() {
    // Shown with show() rather than exec(), so this returns at once.
    auto* pDlg = new CCustomizeDlg(*this);
    pDlg->show();
}

void CMainFrame::OnNextPane(int nStep) {
    // F6 and Shift+F6 move between the grid and the output box.
    QWidget* panes[2] = {m_pView, &m_pOutputPane->OutBox()};
    // Any focus outside the output box counts as the view.
    const int nCurrent = panes[1]->hasFocus() ? 1 : 0;
    // Adding 2 keeps the sum non-negative: from the view (0), step -1 gives 1, the output box;
    // from the box (1), step 1 gives 0.
    QWidget* pNext = panes[(nCurrent + nStep + 2) % 2];
    // A hidden target, such as a closed output pane, leaves the focus where it is.
    if (pNext->isVisible())
        pNext->setFocus(Qt::ShortcutFocusReason);
}

void CMainFrame::closeEvent(QCloseEvent* pEvent) {
    // The layout is saved on every close request, before the base class handles the event.
    SaveWorkspace();
    QMainWindow::closeEvent(pEvent);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* pEvent) {
    // Any URL list is accepted while dragging; dropEvent filters out the non-local ones.
    if (pEvent->mimeData()->hasUrls())
        pEvent->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* pEvent) {
    QStringList files;
    for (const QUrl& url : pEvent->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    // A drop made up only of non-local URLs is left unaccepted and signals nothing.
    if (files.isEmpty())
        return;
    pEvent->acceptProposedAction();
    emit filesDropped(files);
}

bool CMainFrame::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pEvent->type() == QEvent::KeyPress || pEvent->type() == QEvent::KeyRelease)
        UpdateLockIndicators(static_cast<QKeyEvent*>(pEvent)->nativeModifiers());
    // The filter only reads key events and leaves the decision to the base class.
    return QMainWindow::eventFilter(pWatched, pEvent);
}

void CMainFrame::UpdateLockIndicators(quint32 nNativeModifiers) {
    // nativeModifiers carries X11 state bits only on the xcb platform; elsewhere the indicators
    // keep their greyed state.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    m_pIndicators[0]->setEnabled(nNativeModifiers & X11_LOCK_MASK);
    m_pIndicators[1]->setEnabled(nNativeModifiers & X11_MOD2_MASK);
}
