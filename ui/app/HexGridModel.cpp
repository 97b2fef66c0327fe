/*
 * Lays out the memory blocks of a CHexFile as a table of 16-byte lines. SetImage builds m_index,
 * one entry per block holding its first model row and line count, with one empty row left between
 * consecutive blocks. LineOf binary-searches that index to map a row back to its block and line
 * address, and ByteText, data, headerData and GridText derive their cell text from that result.
 * Until the first SetImage the model shows a single placeholder row, addressed 00000000, with
 * empty cells. Blocks are read through pointers into the image, so the image must stay unchanged
 * while it is shown.
 */
#include "ui/app/HexGridModel.h"

#include <algorithm>

namespace {

// Bytes per row and model columns, and also the divisor that turns an address into its line
// number.
constexpr int LINE_BYTES = 16;

// Uppercase hex padded with zeros to nDigits, e.g. Hex(0xA, 2) gives "0A"; a longer value is not
// cut.
QString Hex(unsigned long long nValue, int nDigits) {
    return QString::number(nValue, 16).toUpper().rightJustified(nDigits, QLatin1Char('0'));
}

} // namespace

CHexGridModel::CHexGridModel(QObject* pParent) : QAbstractTableModel(pParent) {}

void CHexGridModel::SetImage(const CHexFile* pImage) {
    // The reset brackets let attached views drop all rows before the index and row count change.
    beginResetModel();
    m_index.clear();
    m_bPlaceholder = false;
    m_nDataRows = 0;
    if (pImage) {
        m_index.reserve(pImage->m_blocks.size());
        for (const _MEMBLK& block : pImage->m_blocks) {
            // Lines from the one holding the first byte to the one holding the
            // last; an empty block still gets the row of its address. 64-bit
            // so a block at the top of the address space counts right.
            const unsigned long long nFirst = block.address / LINE_BYTES;
            const unsigned long long nEnd =
                block.size
                    ? (static_cast<unsigned long long>(block.address) + block.size - 1) / LINE_BYTES
                    : nFirst;
            const int nLines = static_cast<int>(nEnd - nFirst + 1);
            if (!m_index.empty())
                ++m_nDataRows; // the empty row between two blocks
            // With two 3-line blocks the first takes rows 0 to 2, row 3 stays empty and the second
            // starts at row 4; rows only grow, so m_index stays sorted by nFirstRow.
            m_index.push_back({m_nDataRows, nLines, &block});
            m_nDataRows += nLines;
        }
    }
    endResetModel();
}

CHexGridModel::_GRIDLINE CHexGridModel::LineOf(int nRow) const {
    // upper_bound returns the first block starting after nRow, so the block before it is the only
    // one that can hold the row; a row before every block has no such block.
    auto it = std::upper_bound(m_index.begin(), m_index.end(), nRow,
                               [](int n, const _GRIDBLOCK& b) { return n < b.nFirstRow; });
    if (it == m_index.begin())
        return {nullptr, 0};
    --it;
    const int nLine = nRow - it->nFirstRow;
    // A row past the block's last line is the empty separator row, e.g. row 3 in the SetImage
    // example.
    if (nLine >= it->nLines)
        return {nullptr, 0};
    return {it->pBlock,
            static_cast<long long>(it->pBlock->address / LINE_BYTES + nLine) * LINE_BYTES};
}

QString CHexGridModel::ByteText(int nRow, int nColumn) const {
    const _GRIDLINE line = LineOf(nRow);
    if (!line.pBlock)
        return {};
    // Columns before the block's start or past its end stay blank: for a block at 0x1008 the first
    // line starts at 0x1000, so columns 0 to 7 give offsets -8 to -1.
    const long long nOffset = line.nLineAddress + nColumn - line.pBlock->address;
    if (nOffset < 0 || nOffset >= line.pBlock->size)
        return {};
    return Hex(line.pBlock->data[nOffset], 2);
}

QString CHexGridModel::GridText(int nRow, int nCol) const {
    // Grid coordinates are the model's shifted by one row and one column, to make room for the
    // header row and the address column.
    if (nRow == 0)
        return nCol == 0 ? QStringLiteral("Address") : Hex(nCol - 1, 1);
    if (nRow > m_nDataRows || nCol < 0 || nCol > LINE_BYTES)
        return {};
    if (nCol == 0)
        return headerData(nRow - 1, Qt::Vertical, Qt::DisplayRole).toString();
    return ByteText(nRow - 1, nCol - 1);
}

int CHexGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_nDataRows;
}

int CHexGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : LINE_BYTES;
}

QVariant CHexGridModel::data(const QModelIndex& index, int nRole) const {
    if (!index.isValid())
        return {};
    if (nRole == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    // Alignment is answered before the placeholder check, so the placeholder cells stay centred
    // while showing no bytes.
    if (nRole != Qt::DisplayRole || m_bPlaceholder)
        return {};
    return ByteText(index.row(), index.column());
}

QVariant CHexGridModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const {
    if (nRole == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (nRole != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return Hex(nSection, 1);
    if (m_bPlaceholder)
        return QStringLiteral("00000000");
    const _GRIDLINE line = LineOf(nSection);
    // Only the low 32 bits are shown, which keeps the address column at eight digits.
    return line.pBlock ? Hex(static_cast<unsigned long long>(line.nLineAddress) & 0xFFFFFFFFu, 8)
                       : QString();
}
