/*
 * Builds the dockable Output pane: a tab widget along the bottom edge whose single "Build" page is
 * the log box. It makes that box the global log sink g_pStdOut, and the destructor closes the box.
 */
#include "ui/app/OutputWnd.h"
#include "ui/app/AppResources.h"

#include <QIcon>
#include <QTabWidget>

COutputWnd::COutputWnd(QWidget* pParent)
    : QDockWidget(QStringLiteral("Output"), pParent), m_pTabs(new QTabWidget(this)),
      m_pOutBox(new COutBox(m_pTabs)) {
    InitAppResources();
    setObjectName(QStringLiteral("OutputWnd"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/output-16.png")));
    setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
    m_pTabs->setTabPosition(QTabWidget::South);
    m_pTabs->setDocumentMode(true);
    m_pTabs->addTab(m_pOutBox, QStringLiteral("Build"));
    setWidget(m_pTabs);
    // Set last, once the box sits in its tab.
    g_pStdOut = m_pOutBox;
}

COutputWnd::~COutputWnd() {
    // The log must stop reaching the box before any of it goes away.
    m_pOutBox->Close();
}
