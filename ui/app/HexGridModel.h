// The table behind the image grid: one row per 16-byte line of each memory
// block, an empty row between blocks, the bytes under the columns of their low
// address digit. Rows are computed when asked for from a per-block index, so
// opening a large image costs next to nothing and no cell text is stored.
#pragma once

#include "image/HexFile.h"

#include <QAbstractTableModel>
#include <vector>

class CHexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CHexGridModel(QObject* pParent = nullptr);

    // Shows pImage, or the empty grid for nullptr. The image must not change
    // and must outlive the model until the next SetImage; call SetImage(nullptr)
    // before changing it.
    void SetImage(const CHexFile* pImage);

    // Text of a cell in grid coordinates: row 0 is the header row ("Address",
    // "0".."F"), column 0 the address column.
    QString GridText(int nRow, int nCol) const;

    // Rows of the grid, the header row included.
    int GridRows() const { return m_nDataRows + 1; }

    // Bytes the index holds, for the benchmark.
    size_t IndexBytes() const { return m_index.capacity() * sizeof(_GRIDBLOCK); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole) const override;

private:
    struct _GRIDBLOCK {
        int nFirstRow; // model row of the block's first line
        int nLines;    // 16-byte lines the block touches, at least 1
        const _MEMBLK* pBlock;
    };
    struct _GRIDLINE {
        const _MEMBLK* pBlock;  // nullptr: the empty row between two blocks
        long long nLineAddress; // address of the line's first column, 64-bit
    };

    _GRIDLINE LineOf(int nRow) const;
    QString ByteText(int nRow, int nColumn) const;

    std::vector<_GRIDBLOCK> m_index;
    int m_nDataRows = 1;        // model rows; the fresh grid shows one "00000000" row
    bool m_bPlaceholder = true; // no image shown yet
};
