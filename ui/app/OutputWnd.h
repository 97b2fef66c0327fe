// The dockable "Output" pane at the bottom of the main window. Its only page,
// "Build", is the log box; while the pane exists the box is the log sink.
#pragma once

#include "ui/app/OutBox.h"

#include <QDockWidget>

class QTabWidget;

class COutputWnd : public QDockWidget {
    Q_OBJECT
public:
    explicit COutputWnd(QWidget* pParent = nullptr);
    ~COutputWnd() override;

    COutBox& OutBox() { return *m_pOutBox; }

private:
    QTabWidget* m_pTabs;
    COutBox* m_pOutBox;
};
