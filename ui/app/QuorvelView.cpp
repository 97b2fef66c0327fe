#include "ui/app/QuorvelView.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStylePainter>

CQuorvelView::CQuorvelView(QWidget* pParent) : QTableView(pParent) {
    setModel(&m_model);
    setWordWrap(false);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerItem);
    setEditTriggers(NoEditTriggers);
    setCornerButtonEnabled(false);
    // Fixed sizes: the view then never measures rows, whatever their number.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The corner above the address column carries the "Address" caption.
    m_pCorner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (m_pCorner)
        m_pCorner->installEventFilter(this);
    MeasureCells();
}

void CQuorvelView::OnUpdate(const CHexFile* pImage) {
    m_model.SetImage(pImage);
    MeasureCells();
}

void CQuorvelView::MeasureCells() {
    const QFontMetrics metrics(font());
    const int nCell = metrics.horizontalAdvance(QStringLiteral("00")) + 14;
    horizontalHeader()->setDefaultSectionSize(nCell);
    horizontalHeader()->setMinimumSectionSize(nCell);
    verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    verticalHeader()->setMinimumSectionSize(metrics.height() + 6);
    const int nAddress = std::max(metrics.horizontalAdvance(QStringLiteral("Address")),
                                  metrics.horizontalAdvance(QStringLiteral("00000000"))) +
                         20;
    verticalHeader()->setFixedWidth(nAddress);
}

void CQuorvelView::changeEvent(QEvent* pEvent) {
    QTableView::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange)
        MeasureCells();
}

bool CQuorvelView::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // The scroll area watches its scroll bars too; only the corner is ours.
    if (pWatched != m_pCorner || pEvent->type() != QEvent::Paint)
        return QTableView::eventFilter(pWatched, pEvent);
    QWidget* pCorner = m_pCorner;
    QStylePainter painter(pCorner);
    QStyleOptionHeader option;
    option.initFrom(horizontalHeader()); // the header's colours, not the disabled button's
    option.state |= QStyle::State_Enabled;
    option.state &= ~QStyle::State_MouseOver;
    option.rect = pCorner->rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.text = QStringLiteral("Address");
    option.textAlignment = Qt::AlignCenter;
    painter.drawControl(QStyle::CE_Header, option);
    return true;
}

int CQuorvelView::TopRow() const {
    return verticalScrollBar()->value() + 1;
}

int CQuorvelView::LeftCol() const {
    return horizontalScrollBar()->value() + 1;
}

int CQuorvelView::PageRows() const {
    if (m_model.GridRows() <= 2)
        return 10;
    const int nRowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / nRowHeight - 1);
}

// The keys scroll the grid by whole rows and columns from the first visible
// row; the cursor moves as usual first, and the scroll the key asks for wins,
// always kept inside the grid.
void CQuorvelView::keyPressEvent(QKeyEvent* pEvent) {
    const int nRows = m_model.GridRows();
    const int nTop = TopRow();
    const int nLeft = LeftCol();
    const int nPage = PageRows();
    int nNewTop = nTop;
    int nNewLeft = nLeft;
    switch (pEvent->key()) {
    case Qt::Key_PageUp:
        nNewTop = std::max(1, nTop - nPage);
        break;
    case Qt::Key_PageDown:
        if (nTop < nRows - 1)
            nNewTop = nTop + nPage;
        break;
    case Qt::Key_End:
        nNewTop = nRows - 1;
        break;
    case Qt::Key_Home:
        nNewTop = 1;
        break;
    case Qt::Key_Left:
        nNewLeft = nLeft - 1;
        break;
    case Qt::Key_Up:
        if (nTop > 1)
            nNewTop = nTop - 1;
        break;
    case Qt::Key_Right:
        nNewLeft = nLeft + 1;
        break;
    case Qt::Key_Down:
        if (nTop < nRows - 1)
            nNewTop = nTop + 1;
        break;
    default:
        QTableView::keyPressEvent(pEvent);
        return;
    }
    QTableView::keyPressEvent(pEvent);
    // The scroll bars clamp to the last page and the last column.
    verticalScrollBar()->setValue(nNewTop - 1);
    horizontalScrollBar()->setValue(nNewLeft - 1);
}
