/*
 * The Customize dialog over the main frame. The left list holds every QToolBar child of the frame,
 * with a check box that shows or hides it. The middle list holds the frame's customizable
 * commands, and the right list the buttons of the selected toolbar. Only toolbars listed by
 * UserToolbars() can be renamed, deleted or edited; for any other toolbar the right list only
 * displays its actions. Each edit goes through UserToolbars(). FillButtons then rebuilds the right
 * list from it, and UpdateButtons recomputes which controls are enabled.
 */
#include "ui/app/CustomizeDlg.h"

#include "ui/app/CommandIds.h"
#include "ui/app/MainFrame.h"
#include "ui/app/UserToolbars.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Removes mnemonic ampersands, so "&Program" becomes "Program".
QString PlainText(const QAction* pAction) {
    QString text = pAction->text();
    return text.remove(QLatin1Char('&'));
}

} // namespace

CCustomizeDlg::CCustomizeDlg(CMainFrame& frame)
    : QDialog(&frame), m_frame(frame), m_pToolbars(new QListWidget(this)),
      m_pCommands(new QListWidget(this)), m_pButtons(new QListWidget(this)),
      m_pImage(new QComboBox(this)), m_pNew(new QPushButton(QStringLiteral("&New..."), this)),
      m_pRename(new QPushButton(QStringLiteral("&Rename..."), this)),
      m_pDelete(new QPushButton(QStringLiteral("&Delete"), this)),
      m_pAdd(new QPushButton(QStringLiteral("&Add >"), this)),
      m_pRemove(new QPushButton(QStringLiteral("Re&move"), this)) {
    // The dialog deletes itself when closed, so an opener must not keep or delete the pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Customize"));

    for (UINT nId : m_frame.CustomizableCommands()) {
        QAction* pCommand = m_frame.Command(nId);
        auto* pItem = new QListWidgetItem(pCommand->icon(), PlainText(pCommand), m_pCommands);
        // The command number rides in UserRole; OnAddCommand reads it back.
        pItem->setData(Qt::UserRole, nId);
    }
    m_pImage->setIconSize(QSize(16, 16));
    // Data -1 means the command's own icon, and picture i carries data i with the label i + 1.
    // findData(nImage) then maps a button's picture to a combo row: nImage 2 is row 3, labelled
    // "3".
    m_pImage->addItem(QStringLiteral("Command's own"), -1);
    const auto& images = m_frame.UserToolbars().UserImages();
    for (size_t i = 0; i < images.size(); ++i)
        m_pImage->addItem(QIcon(images[i]), QString::number(i + 1), static_cast<int>(i));

    auto* pLayout = new QGridLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("&Toolbars:"), this), 0, 0);
    pLayout->addWidget(new QLabel(QStringLiteral("&Commands:"), this), 0, 1);
    pLayout->addWidget(new QLabel(QStringLiteral("&Buttons:"), this), 0, 3);
    pLayout->addWidget(m_pToolbars, 1, 0);
    pLayout->addWidget(m_pCommands, 1, 1);
    auto* pMiddle = new QVBoxLayout;
    pMiddle->addStretch();
    pMiddle->addWidget(m_pAdd);
    pMiddle->addWidget(m_pRemove);
    pMiddle->addStretch();
    pLayout->addLayout(pMiddle, 1, 2);
    pLayout->addWidget(m_pButtons, 1, 3);
    auto* pBarButtons = new QHBoxLayout;
    pBarButtons->addWidget(m_pNew);
    pBarButtons->addWidget(m_pRename);
    pBarButtons->addWidget(m_pDelete);
    pLayout->addLayout(pBarButtons, 2, 0);
    auto* pImageLabel = new QLabel(QStringLiteral("Button &image:"), this);
    pImageLabel->setBuddy(m_pImage);
    auto* pImageRow = new QHBoxLayout;
    pImageRow->addWidget(pImageLabel);
    pImageRow->addWidget(m_pImage, 1);
    pLayout->addLayout(pImageRow, 2, 3);
    auto* pClose = new QDialogButtonBox(QDialogButtonBox::Close, this);
    pLayout->addWidget(pClose, 3, 0, 1, 4);
    connect(pClose, &QDialogButtonBox::rejected, this, &QDialog::close);

    connect(m_pToolbars, &QListWidget::currentRowChanged, this, [this] { FillButtons(); });
    // itemChanged fires when a check box is toggled. FillToolbars blocks it while building, so
    // filling the list never hides a toolbar.
    connect(m_pToolbars, &QListWidget::itemChanged, this, [this](QListWidgetItem* pItem) {
        if (auto* pBar = pItem->data(Qt::UserRole).value<QToolBar*>())
            pBar->setVisible(pItem->checkState() == Qt::Checked);
    });
    connect(m_pCommands, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(m_pCommands, &QListWidget::itemDoubleClicked, this, [this] { OnAddCommand(); });
    connect(m_pButtons, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(m_pNew, &QPushButton::clicked, this, [this] {
        bool bOk = false;
        const QString strName = QInputDialog::getText(
            this, QStringLiteral("New Toolbar"), QStringLiteral("Toolbar name:"), QLineEdit::Normal,
            QStringLiteral("Custom %1").arg(m_frame.UserToolbars().Toolbars().size() + 1), &bOk);
        if (bOk && !strName.trimmed().isEmpty())
            OnNewToolbar(strName.trimmed());
    });
    connect(m_pRename, &QPushButton::clicked, this, &CCustomizeDlg::OnRenameToolbar);
    connect(m_pDelete, &QPushButton::clicked, this, &CCustomizeDlg::OnDeleteToolbar);
    connect(m_pAdd, &QPushButton::clicked, this, &CCustomizeDlg::OnAddCommand);
    connect(m_pRemove, &QPushButton::clicked, this, &CCustomizeDlg::OnRemoveButton);
    // activated fires only on a user's choice, not on UpdateButtons' setCurrentIndex, so syncing
    // the combo never writes a picture back.
    connect(m_pImage, &QComboBox::activated, this, [this] {
        if (QToolBar* pBar = SelectedToolbar(); pBar && IsUserToolbar(pBar))
            m_frame.UserToolbars().SetButtonImage(pBar, m_pButtons->currentRow(),
                                                  m_pImage->currentData().toInt());
        // Rebuilds the list so the chosen button shows its new picture.
        FillButtons();
    });

    FillToolbars();
    // The blocker in FillToolbars has ended by now, so this selection emits currentRowChanged and
    // fills the button list.
    m_pToolbars->setCurrentRow(0);
}

QToolBar* CCustomizeDlg::SelectedToolbar() const {
    const QListWidgetItem* pItem = m_pToolbars->currentItem();
    // Null when no toolbar row is selected.
    return pItem ? pItem->data(Qt::UserRole).value<QToolBar*>() : nullptr;
}

bool CCustomizeDlg::IsUserToolbar(const QToolBar* pBar) const {
    const auto& bars = m_frame.UserToolbars().Toolbars();
    // Compares pointers: a toolbar counts as a user toolbar only if that same object is in the
    // list.
    return std::find(bars.begin(), bars.end(), pBar) != bars.end();
}

void CCustomizeDlg::FillToolbars() {
    const QSignalBlocker block(m_pToolbars);
    m_pToolbars->clear();
    for (QToolBar* pBar : m_frame.findChildren<QToolBar*>()) {
        auto* pItem = new QListWidgetItem(pBar->windowTitle(), m_pToolbars);
        pItem->setData(Qt::UserRole, QVariant::fromValue(pBar));
        pItem->setFlags(pItem->flags() | Qt::ItemIsUserCheckable);
        // isVisibleTo judges visibility relative to the frame, so the box reads right even while
        // the frame itself is hidden.
        pItem->setCheckState(pBar->isVisibleTo(&m_frame) ? Qt::Checked : Qt::Unchecked);
    }
}

void CCustomizeDlg::FillButtons() {
    // Keeps the row so the rebuild can restore it. With 5 buttons, row 4 selected and one removed,
    // the clamp below gives row 3; an empty list gives -1, no selection.
    const int nRow = m_pButtons->currentRow();
    m_pButtons->clear();
    if (QToolBar* pBar = SelectedToolbar()) {
        if (IsUserToolbar(pBar)) {
            for (const _USERBUTTON& button : m_frame.UserToolbars().Buttons(pBar)) {
                QAction* pCommand = m_frame.Command(button.nId);
                const auto& images = m_frame.UserToolbars().UserImages();
                // Any index outside the loaded pictures, such as -1 for "Command's own", falls
                // back to the command's icon.
                const QIcon icon =
                    button.nImage >= 0 && button.nImage < static_cast<int>(images.size())
                        ? QIcon(images[static_cast<size_t>(button.nImage)])
                        : pCommand->icon();
                new QListWidgetItem(icon, PlainText(pCommand), m_pButtons);
            }
        } else {
            // Separators and actions without text are left out, so these rows do not line up one
            // to one with pBar->actions().
            for (QAction* pAction : pBar->actions())
                if (!pAction->isSeparator() && !pAction->text().isEmpty())
                    new QListWidgetItem(pAction->icon(), PlainText(pAction), m_pButtons);
        }
    }
    m_pButtons->setCurrentRow(std::min(nRow, m_pButtons->count() - 1));
    UpdateButtons();
}

void CCustomizeDlg::UpdateButtons() {
    QToolBar* pBar = SelectedToolbar();
    const bool bUser = pBar && IsUserToolbar(pBar);
    const bool bButton = bUser && m_pButtons->currentRow() >= 0;
    // New stays enabled only while fewer than USER_TOOLBAR_COUNT (10) user toolbars exist.
    m_pNew->setEnabled(m_frame.UserToolbars().Toolbars().size() < USER_TOOLBAR_COUNT);
    m_pRename->setEnabled(bUser);
    m_pDelete->setEnabled(bUser);
    m_pAdd->setEnabled(bUser && m_pCommands->currentRow() >= 0);
    m_pRemove->setEnabled(bButton);
    // Pictures only come from "UserImages.bmp"; without it there is no choice.
    m_pImage->setEnabled(bButton && m_pImage->count() > 1);
    if (bButton) {
        const auto buttons = m_frame.UserToolbars().Buttons(pBar);
        // For a user toolbar, FillButtons adds one row per button in order, so the current row
        // indexes Buttons(pBar) directly.
        const int nImage = buttons[static_cast<size_t>(m_pButtons->currentRow())].nImage;
        // findData gives -1 for a picture index the combo lacks; the clamp shows row 0 then.
        m_pImage->setCurrentIndex(std::max(0, m_pImage->findData(nImage)));
    }
}

void CCustomizeDlg::OnNewToolbar(const QString& strName) {
    QToolBar* pBar = m_frame.UserToolbars().Create(strName);
    // When Create returns null, the dialog stays as it was.
    if (!pBar)
        return;
    // Shown before FillToolbars, so the new toolbar's item starts checked.
    pBar->show();
    FillToolbars();
    for (int i = 0; i < m_pToolbars->count(); ++i)
        if (m_pToolbars->item(i)->data(Qt::UserRole).value<QToolBar*>() == pBar)
            m_pToolbars->setCurrentRow(i);
    FillButtons();
}

void CCustomizeDlg::OnRenameToolbar() {
    QToolBar* pBar = SelectedToolbar();
    if (!pBar || !IsUserToolbar(pBar))
        return;
    bool bOk = false;
    const QString strName = QInputDialog::getText(this, QStringLiteral("Rename Toolbar"),
                                                  QStringLiteral("Toolbar name:"),
                                                  QLineEdit::Normal, pBar->windowTitle(), &bOk);
    if (!bOk || strName.trimmed().isEmpty())
        return;
    pBar->setWindowTitle(strName.trimmed());
    m_pToolbars->currentItem()->setText(strName.trimmed());
    // Only the QToolBar and the list item change here, so changed() is emitted by hand to tell the
    // store's listeners.
    emit m_frame.UserToolbars().changed();
}

void CCustomizeDlg::OnDeleteToolbar() {
    QToolBar* pBar = SelectedToolbar();
    if (!pBar || !IsUserToolbar(pBar))
        return;
    m_frame.UserToolbars().Remove(pBar);
    // takeItem hands ownership back, hence the delete. Removing the row moves the selection, and
    // that signal refills the buttons too.
    delete m_pToolbars->takeItem(m_pToolbars->currentRow());
    FillButtons();
}

void CCustomizeDlg::OnAddCommand() {
    QToolBar* pBar = SelectedToolbar();
    const QListWidgetItem* pCommand = m_pCommands->currentItem();
    if (!pBar || !IsUserToolbar(pBar) || !pCommand)
        return;
    m_frame.UserToolbars().AddButton(pBar, pCommand->data(Qt::UserRole).toUInt());
    FillButtons();
    // Selects the last row, and its currentRowChanged runs UpdateButtons for the new selection.
    m_pButtons->setCurrentRow(m_pButtons->count() - 1);
}

void CCustomizeDlg::OnRemoveButton() {
    QToolBar* pBar = SelectedToolbar();
    if (!pBar || !IsUserToolbar(pBar))
        return;
    // The Remove button is enabled only with a selected row, so the row passed here is normally a
    // valid index.
    m_frame.UserToolbars().RemoveButton(pBar, m_pButtons->currentRow());
    FillButtons();
}
