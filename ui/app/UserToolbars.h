// Toolbars the user builds (up to ten) from the program's commands, and the
// optional button pictures of "UserImages.bmp" in the working directory.
#pragma once

#include "platform/Types.h"

#include <QObject>
#include <QPixmap>
#include <vector>

class CMainFrame;
class QAction;
class QSettings;
class QToolBar;

struct _USERBUTTON {
    UINT nId;   // the command
    int nImage; // index into the user images; -1: the command's own picture
};

class CUserToolbars : public QObject {
    Q_OBJECT
public:
    explicit CUserToolbars(CMainFrame& frame);

    // Cuts the bitmap at strPath into 16 x 16 button pictures, row by row.
    // False, with no pictures, when the file is missing, larger than 819200
    // bytes or no image.
    bool LoadUserImages(const QString& strPath);
    const std::vector<QPixmap>& UserImages() const { return m_images; }

    const std::vector<QToolBar*>& Toolbars() const { return m_toolbars; }
    // A new empty toolbar docked at the top; nullptr when ten exist.
    QToolBar* Create(const QString& strName);
    void Remove(QToolBar* pBar);

    std::vector<_USERBUTTON> Buttons(const QToolBar* pBar) const;
    void AddButton(QToolBar* pBar, UINT nId, int nImage = -1);
    void RemoveButton(QToolBar* pBar, int nIndex);
    void SetButtonImage(QToolBar* pBar, int nIndex, int nImage);

    // "Workspace/UserToolbars": name, slot and buttons of each toolbar.
    void Save(QSettings& settings) const;
    void Load(QSettings& settings);

signals:
    void changed();

private:
    QToolBar* CreateInSlot(int nSlot, const QString& strName);
    QList<QAction*> ButtonActions(const QToolBar* pBar) const;
    void ApplyImage(QAction* pButton) const;

    CMainFrame& m_frame;
    std::vector<QPixmap> m_images;
    std::vector<QToolBar*> m_toolbars;
};

// Gives a toolbar the small menu button at its end that opens "Customize...".
void AddCustomizeButton(QToolBar* pBar, QAction* pCustomize);
