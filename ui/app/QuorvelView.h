// The document's view: the loaded image as a grid of addresses and bytes. The
// header row and the address column stay in place while the bytes scroll.
#pragma once

#include "ui/app/HexGridModel.h"

#include <QTableView>

class CQuorvelView : public QTableView {
    Q_OBJECT
public:
    explicit CQuorvelView(QWidget* pParent = nullptr);

    // Rebuilds the grid from pImage (nullptr: nothing to show). Call
    // OnUpdate(nullptr) before the image changes and OnUpdate(image) after.
    void OnUpdate(const CHexFile* pImage);

    const CHexGridModel& Model() const { return m_model; }

    // First visible data row and column, in grid numbering (1 = the first row
    // below the header, the first byte column).
    int TopRow() const;
    int LeftCol() const;
    // Rows a Page Up or Page Down moves.
    int PageRows() const;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    void MeasureCells();

    CHexGridModel m_model;
    QWidget* m_pCorner = nullptr; // the cell above the address column
};
