// "Customize...": shows and hides the toolbars, creates, renames and deletes
// user toolbars (up to ten) and puts commands on them, with a picture from
// "UserImages.bmp" when that file was loaded. Modeless; deletes itself when
// closed.
#pragma once

#include <QDialog>

class CMainFrame;
class QComboBox;
class QListWidget;
class QPushButton;
class QToolBar;

class CCustomizeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCustomizeDlg(CMainFrame& frame);

    // The parts a test drives.
    QListWidget& ToolbarList() { return *m_pToolbars; }
    QListWidget& CommandList() { return *m_pCommands; }
    QListWidget& ButtonList() { return *m_pButtons; }
    QComboBox& ImageBox() { return *m_pImage; }
    void OnNewToolbar(const QString& strName);
    void OnAddCommand();
    void OnRemoveButton();

private:
    QToolBar* SelectedToolbar() const;
    bool IsUserToolbar(const QToolBar* pBar) const;
    void FillToolbars();
    void FillButtons();
    void UpdateButtons();
    void OnDeleteToolbar();
    void OnRenameToolbar();

    CMainFrame& m_frame;
    QListWidget* m_pToolbars;
    QListWidget* m_pCommands;
    QListWidget* m_pButtons;
    QComboBox* m_pImage;
    QPushButton* m_pNew;
    QPushButton* m_pRename;
    QPushButton* m_pDelete;
    QPushButton* m_pAdd;
    QPushButton* m_pRemove;
};
