#include "ui/app/OutBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>

COutBox::COutBox(QWidget* pParent) : QPlainTextEdit(pParent) {
    setReadOnly(true);
    setLineWrapMode(NoWrap);
    setUndoRedoEnabled(false);
}

COutBox::~COutBox() {
    // Before the window goes: writers and the notifier must no longer reach it.
    Close();
}

bool COutBox::PostNotification() {
    return QMetaObject::invokeMethod(
        this, [this] { OnNotification(); }, Qt::QueuedConnection);
}

bool COutBox::CanCopy() const {
    return textCursor().hasSelection();
}

void COutBox::OnCopy() {
    copy();
}

void COutBox::OnOutBoxClear() {
    m_lines.Clear();
    Refresh();
}

void COutBox::showEvent(QShowEvent* pEvent) {
    QPlainTextEdit::showEvent(pEvent);
    Refresh();
}

void COutBox::Refresh() {
    if (!isVisible())
        return;
    // The buffer ends every finished line with CR LF; the control holds LF
    // only, so one character per dropped line less has gone from its text.
    const int nDropped = m_lines.m_nDroppedChars - m_lines.m_nDroppedLines;
    const QTextCursor old = textCursor();
    const int nAnchor = old.anchor() - nDropped;
    const int nPosition = old.position() - nDropped;

    QScrollBar* pVert = verticalScrollBar();
    const bool bAtBottom = pVert->value() >= pVert->maximum();
    const int nLine = pVert->value() - m_lines.m_nDroppedLines;
    const int nColumn = horizontalScrollBar()->value();

    setUpdatesEnabled(false);
    QString text = QString::fromWCharArray(m_lines.GetText(), m_lines.GetLength());
    text.remove(QLatin1Char('\r'));
    setPlainText(text);
    m_lines.m_nDroppedLines = 0;
    m_lines.m_nDroppedChars = 0;

    QTextCursor cursor(document());
    if (nAnchor > 0 && nPosition > 0) {
        const int nEnd = document()->characterCount() - 1;
        cursor.setPosition(std::min(nAnchor, nEnd));
        cursor.setPosition(std::min(nPosition, nEnd), QTextCursor::KeepAnchor);
    }
    setTextCursor(cursor);
    // Placing the cursor may scroll; the remembered place wins.
    pVert->setValue(bAtBottom ? pVert->maximum() : nLine);
    horizontalScrollBar()->setValue(nColumn);
    setUpdatesEnabled(true);
}

void COutBox::contextMenuEvent(QContextMenuEvent* pEvent) {
    QMenu menu(this);
    QAction* pCopy = menu.addAction(QStringLiteral("Copy"), this, &COutBox::OnCopy);
    pCopy->setEnabled(CanCopy());
    QAction* pClear = menu.addAction(QStringLiteral("Clear"), this, &COutBox::OnOutBoxClear);
    pClear->setStatusTip(QStringLiteral("Clear All"));
    pClear->setToolTip(QStringLiteral("Clear"));
    menu.exec(pEvent->globalPos());
}
