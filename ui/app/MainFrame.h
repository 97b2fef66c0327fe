// The main window: menu bar, "Standard" toolbar, status bar, the image grid
// as its client and the "Output" pane docked at the bottom. It owns the
// commands (one QAction per command number) and the looks; what a command
// does is the application's business.
#pragma once

#include "platform/Types.h"

#include <QMainWindow>
#include <QStringList>
#include <map>
#include <vector>

class COutputWnd;
class CQuorvelView;
class CUserToolbars;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* pParent = nullptr);
    ~CMainFrame() override;

    QAction* Command(UINT nId) const;
    // Every command a user may put on a toolbar, in menu order.
    const std::vector<UINT>& CustomizableCommands() const { return m_customizable; }

    CQuorvelView& View() { return *m_pView; }
    COutputWnd& OutputPane() { return *m_pOutputPane; }
    CUserToolbars& UserToolbars() { return *m_pUserToolbars; }

    // The look: installs it, puts the radio mark on its item and stores it.
    void OnLook(UINT nLookId);
    UINT LookId() const { return m_nLookId; }

    // Fills the recent-file entries of the File menu.
    void SetRecentFiles(const QStringList& files);

    // The progress of a running job in the status bar; nTotal 0 hides it.
    void ShowProgress(const QString& strPass, unsigned nDone, unsigned nTotal);

    // The window layout (geometry, bars, panes) from and to "Workspace".
    void LoadWorkspace();
    void SaveWorkspace() const;

    void OnCustomize();

    // The toolbars and panes with a show/hide item each, then "Customize...".
    QMenu* createPopupMenu() override;

signals:
    // A recent-file entry was chosen.
    void recentFileChosen(const QString& strPath);
    // Files were dropped on the window.
    void filesDropped(const QStringList& files);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QAction* AddCommand(UINT nId, const QString& strText, const QString& strTip,
                        const QList<QKeySequence>& keys = {});
    void CreateCommands();
    void CreateMenus();
    void CreateToolbar();
    void CreateStatusBar();
    void FillPaneMenu(QMenu* pMenu);
    void OnNextPane(int nStep);
    void UpdateLockIndicators(quint32 nNativeModifiers);

    UINT m_nLookId = 214;
    std::map<UINT, QAction*> m_commands;
    std::vector<UINT> m_customizable;
    QActionGroup* m_pLookGroup = nullptr;
    QMenu* m_pFileMenu = nullptr;
    QAction* m_pRecentAnchor = nullptr; // the "Recent File" place in the File menu
    std::vector<QAction*> m_recent;
    QToolBar* m_pToolBar = nullptr;
    CQuorvelView* m_pView;
    COutputWnd* m_pOutputPane;
    CUserToolbars* m_pUserToolbars;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pIndicators[3] = {};
};
