/*
 * Manages up to USER_TOOLBAR_COUNT user-built toolbars, each in a numbered slot that fixes its
 * object name and its place in the saved layout. A toolbar holds its own button actions that
 * trigger frame commands. Each button is marked by properties holding the command id and an index
 * into a strip of 16-pixel pictures loaded from a user file, and the customize button is kept
 * last. Each change to a toolbar or button emits changed(). Save writes each toolbar's name, slot
 * and "id:image" pairs to the Workspace group, and Load rebuilds them. Pictures are applied when a
 * button is made or changed, so images loaded later do not reach existing buttons.
 */
#include "ui/app/UserToolbars.h"

#include "ui/app/CommandIds.h"
#include "ui/app/MainFrame.h"

#include <QFileInfo>

#include <QImage>
#include <QMenu>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

// Files larger than this are not read as button images.
constexpr qint64 USER_IMAGES_MAX_BYTES = 819200;
constexpr int USER_IMAGE_SIZE = 16;
constexpr int USER_TOOLBAR_FIRST_ID = 59432;
// Dynamic properties: a valid command property is what makes an action a user button, and the
// customize mark finds the customize button's widget action.
const char* const PROP_COMMAND = "quorvelCommand";
const char* const PROP_IMAGE = "quorvelImage";
const char* const PROP_SLOT = "quorvelSlot";
const char* const PROP_CUSTOMIZE = "quorvelCustomize";

} // namespace

void AddCustomizeButton(QToolBar* pBar, QAction* pCustomize) {
    auto* pButton = new QToolButton(pBar);
    pButton->setArrowType(Qt::DownArrow);
    pButton->setAutoRaise(true);
    pButton->setPopupMode(QToolButton::InstantPopup);
    pButton->setToolTip(pCustomize->text());
    // Hides the menu indicator; the button's down arrow already shows that it opens a menu.
    pButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* pMenu = new QMenu(pButton);
    pMenu->addAction(pCustomize);
    pButton->setMenu(pMenu);
    // addWidget returns the action holding the button; the mark on that action lets AddButton find
    // it.
    pBar->addWidget(pButton)->setProperty(PROP_CUSTOMIZE, true);
}

CUserToolbars::CUserToolbars(CMainFrame& frame) : QObject(&frame), m_frame(frame) {}

bool CUserToolbars::LoadUserImages(const QString& strPath) {
    m_images.clear();
    const QFileInfo info(strPath);
    // Every failure leaves no images, since the list was cleared first; buttons then fall back to
    // their command's icon.
    if (!info.isFile() || info.size() > USER_IMAGES_MAX_BYTES)
        return false;
    const QImage image(strPath);
    if (image.isNull())
        return false;
    // Cut row by row into 16×16 tiles numbered left to right, then top to bottom, and partial edge
    // tiles are dropped. For example, a 40×20 image gives 2 tiles.
    for (int y = 0; y + USER_IMAGE_SIZE <= image.height(); y += USER_IMAGE_SIZE)
        for (int x = 0; x + USER_IMAGE_SIZE <= image.width(); x += USER_IMAGE_SIZE)
            m_images.push_back(
                QPixmap::fromImage(image.copy(x, y, USER_IMAGE_SIZE, USER_IMAGE_SIZE)));
    return !m_images.empty();
}

QToolBar* CUserToolbars::Create(const QString& strName) {
    // Takes the lowest free slot, or returns nullptr when all slots are used.
    for (int nSlot = 0; nSlot < USER_TOOLBAR_COUNT; ++nSlot) {
        const bool bUsed = std::any_of(m_toolbars.begin(), m_toolbars.end(), [&](QToolBar* p) {
            return p->property(PROP_SLOT).toInt() == nSlot;
        });
        if (!bUsed) {
            QToolBar* pBar = CreateInSlot(nSlot, strName);
            emit changed();
            return pBar;
        }
    }
    return nullptr;
}

QToolBar* CUserToolbars::CreateInSlot(int nSlot, const QString& strName) {
    auto* pBar = new QToolBar(strName, &m_frame);
    // The object name ties the toolbar to its place in the saved layout.
    pBar->setObjectName(QStringLiteral("UserToolbar%1").arg(USER_TOOLBAR_FIRST_ID + nSlot));
    pBar->setProperty(PROP_SLOT, nSlot);
    // The customize button goes in first, so buttons added later are placed before it.
    AddCustomizeButton(pBar, m_frame.Command(ID_VIEW_CUSTOMIZE));
    m_frame.addToolBar(Qt::TopToolBarArea, pBar);
    m_toolbars.push_back(pBar);
    return pBar;
}

void CUserToolbars::Remove(QToolBar* pBar) {
    auto it = std::find(m_toolbars.begin(), m_toolbars.end(), pBar);
    // Toolbars this object did not create are ignored.
    if (it == m_toolbars.end())
        return;
    m_toolbars.erase(it);
    m_frame.removeToolBar(pBar);
    pBar->deleteLater();
    emit changed();
}

QList<QAction*> CUserToolbars::ButtonActions(const QToolBar* pBar) const {
    QList<QAction*> buttons;
    for (QAction* pAction : pBar->actions())
        if (pAction->property(PROP_COMMAND).isValid())
            buttons.push_back(pAction);
    return buttons;
}

std::vector<_USERBUTTON> CUserToolbars::Buttons(const QToolBar* pBar) const {
    std::vector<_USERBUTTON> buttons;
    for (QAction* pAction : ButtonActions(pBar))
        buttons.push_back(
            {pAction->property(PROP_COMMAND).toUInt(), pAction->property(PROP_IMAGE).toInt()});
    return buttons;
}

void CUserToolbars::ApplyImage(QAction* pButton) const {
    const int nImage = pButton->property(PROP_IMAGE).toInt();
    QAction* pCommand = m_frame.Command(pButton->property(PROP_COMMAND).toUInt());
    // An index outside the loaded images, such as -1, shows the command's own icon, or no icon
    // when the id names no command.
    if (nImage >= 0 && nImage < static_cast<int>(m_images.size()))
        pButton->setIcon(QIcon(m_images[static_cast<size_t>(nImage)]));
    else
        pButton->setIcon(pCommand ? pCommand->icon() : QIcon());
}

void CUserToolbars::AddButton(QToolBar* pBar, UINT nId, int nImage) {
    QAction* pCommand = m_frame.Command(nId);
    if (!pCommand)
        return;
    // A button of its own, so its picture can differ from the command's; it
    // follows the command's text and state and triggers it.
    auto* pButton = new QAction(pCommand->text(), pBar);
    pButton->setProperty(PROP_COMMAND, nId);
    pButton->setProperty(PROP_IMAGE, nImage);
    pButton->setToolTip(pCommand->toolTip());
    pButton->setStatusTip(pCommand->statusTip());
    // Tool and status tips are copied once; later changes to the command update only the enabled
    // state and the text.
    pButton->setEnabled(pCommand->isEnabled());
    ApplyImage(pButton);
    connect(pButton, &QAction::triggered, pCommand, &QAction::trigger);
    connect(pCommand, &QAction::changed, pButton, [pButton, pCommand] {
        pButton->setEnabled(pCommand->isEnabled());
        pButton->setText(pCommand->text());
    });
    // In front of the customize button, which stays last.
    QAction* pBefore = nullptr;
    for (QAction* pAction : pBar->actions())
        if (pAction->property(PROP_CUSTOMIZE).toBool())
            pBefore = pAction;
    pBar->insertAction(pBefore, pButton);
    emit changed();
}

void CUserToolbars::RemoveButton(QToolBar* pBar, int nIndex) {
    const QList<QAction*> buttons = ButtonActions(pBar);
    // nIndex counts user buttons only; the customize button is not counted.
    if (nIndex < 0 || nIndex >= buttons.size())
        return;
    pBar->removeAction(buttons[nIndex]);
    // Deleted at once, which also breaks its connections to the command.
    delete buttons[nIndex];
    emit changed();
}

void CUserToolbars::SetButtonImage(QToolBar* pBar, int nIndex, int nImage) {
    const QList<QAction*> buttons = ButtonActions(pBar);
    if (nIndex < 0 || nIndex >= buttons.size())
        return;
    buttons[nIndex]->setProperty(PROP_IMAGE, nImage);
    ApplyImage(buttons[nIndex]);
    emit changed();
}

void CUserToolbars::Save(QSettings& settings) const {
    settings.beginGroup(QStringLiteral("Workspace"));
    settings.beginWriteArray(QStringLiteral("UserToolbars"), static_cast<int>(m_toolbars.size()));
    for (size_t i = 0; i < m_toolbars.size(); ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(QStringLiteral("Name"), m_toolbars[i]->windowTitle());
        settings.setValue(QStringLiteral("Slot"), m_toolbars[i]->property(PROP_SLOT));
        QStringList buttons;
        for (const _USERBUTTON& button : Buttons(m_toolbars[i]))
            buttons << QStringLiteral("%1:%2").arg(button.nId).arg(button.nImage);
        settings.setValue(QStringLiteral("Buttons"), buttons.join(QLatin1Char(',')));
    }
    settings.endArray();
    settings.endGroup();
}

void CUserToolbars::Load(QSettings& settings) {
    settings.beginGroup(QStringLiteral("Workspace"));
    const int nCount = settings.beginReadArray(QStringLiteral("UserToolbars"));
    // Stops at USER_TOOLBAR_COUNT toolbars, however many entries were saved.
    for (int i = 0; i < nCount && m_toolbars.size() < USER_TOOLBAR_COUNT; ++i) {
        settings.setArrayIndex(i);
        const int nSlot = settings.value(QStringLiteral("Slot"), -1).toInt();
        const bool bTaken = std::any_of(m_toolbars.begin(), m_toolbars.end(), [&](QToolBar* p) {
            return p->property(PROP_SLOT).toInt() == nSlot;
        });
        // Entries with no slot (read as -1), with a slot out of range or with a slot already taken
        // are skipped.
        if (nSlot < 0 || nSlot >= USER_TOOLBAR_COUNT || bTaken)
            continue;
        QToolBar* pBar = CreateInSlot(nSlot, settings.value(QStringLiteral("Name")).toString());
        const QString strButtons = settings.value(QStringLiteral("Buttons")).toString();
        for (const QString& strButton : strButtons.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = strButton.split(QLatin1Char(':'));
            // Pairs that do not split into exactly two parts are skipped; a pair whose id names no
            // command is dropped by AddButton.
            if (parts.size() == 2)
                AddButton(pBar, parts[0].toUInt(), parts[1].toInt());
        }
    }
    settings.endArray();
    settings.endGroup();
}
