// The output pane's box on a live log: the reader's place (scroll position
// and selection) survives new text and dropped lines, a view at the bottom
// follows, a hidden box is left alone, and Copy and Clear.
#include "TestMain.h"

#include "ui/app/OutputWnd.h"

#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

void Log(int nFirst, int nLast) {
    for (int i = nFirst; i <= nLast; ++i)
        OutPrintf(L"line %d\r\n", i);
}

QString FirstVisibleLine(COutBox& box) {
    return box.cursorForPosition(QPoint(4, 4)).block().text();
}

// The box has taken in everything up to "line n".
bool Shows(COutBox& box, int n) {
    return (QLatin1Char('\n') + box.toPlainText()).contains(QStringLiteral("\nline %1\n").arg(n));
}

// Selects the text of the line that reads strText.
void Select(COutBox& box, const QString& strText) {
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        if (block.text() != strText)
            continue;
        QTextCursor cursor(box.document());
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + strText.size(), QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        return;
    }
    QFAIL("line not found");
}

} // namespace

class OutBoxTest : public QObject {
    Q_OBJECT
    QMainWindow* m_pWindow = nullptr;
    COutputWnd* m_pPane = nullptr;

    COutBox& Box() { return m_pPane->OutBox(); }

private slots:
    void init() {
        m_pWindow = new QMainWindow;
        m_pWindow->setCentralWidget(new QWidget);
        m_pPane = new COutputWnd(m_pWindow);
        m_pWindow->addDockWidget(Qt::BottomDockWidgetArea, m_pPane);
        m_pWindow->resize(600, 500);
        m_pWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
    }

    void cleanup() {
        delete m_pWindow;
        QVERIFY(g_pStdOut.Get() == nullptr);
    }

    void FollowsTheBottomOrKeepsTheScrolledPlace() {
        Log(1, 300);
        QTRY_VERIFY(Shows(Box(), 300));
        QScrollBar* pBar = Box().verticalScrollBar();
        QCOMPARE(pBar->value(), pBar->maximum());
        Log(301, 400);
        QTRY_VERIFY(Shows(Box(), 400));
        QCOMPARE(pBar->value(), pBar->maximum());

        // Scrolled up: the same line stays at the top, also when lines drop
        // off the top of the buffer.
        Log(401, 990);
        QTRY_VERIFY(Shows(Box(), 990));
        pBar->setValue(500);
        QCOMPARE(FirstVisibleLine(Box()), QStringLiteral("line 501"));
        Log(991, 1100);
        QTRY_VERIFY(Shows(Box(), 1100));
        QVERIFY(!Shows(Box(), 100)); // dropped
        QCOMPARE(Box().document()->blockCount(), 1000);
        QCOMPARE(FirstVisibleLine(Box()), QStringLiteral("line 501"));
    }

    void KeepsTheSelectionOnItsText() {
        Log(1, 990);
        QTRY_VERIFY(Shows(Box(), 990));
        Select(Box(), QStringLiteral("line 700"));
        QVERIFY(Box().CanCopy());
        Log(991, 1100);
        QTRY_VERIFY(Shows(Box(), 1100));
        QCOMPARE(Box().textCursor().selectedText(), QStringLiteral("line 700"));

        // A selection in text that then drops off: the caret goes to the start.
        Select(Box(), QStringLiteral("line 150"));
        Log(1101, 1200);
        QTRY_VERIFY(Shows(Box(), 1200));
        QVERIFY(!Box().textCursor().hasSelection());
        QCOMPARE(Box().textCursor().position(), 0);
        QVERIFY(!Box().CanCopy());
    }

    void LeavesAHiddenBoxAloneAndCatchesUpWhenShown() {
        Log(1, 10);
        QTRY_VERIFY(Shows(Box(), 10));
        m_pPane->hide();
        Log(11, 1500);
        // Drained into the buffer, the control untouched.
        QTRY_VERIFY(
            QString::fromWCharArray(Box().m_lines.GetText()).contains(QStringLiteral("line 1500")));
        QVERIFY(!Shows(Box(), 11));
        m_pPane->show();
        QTRY_VERIFY(Shows(Box(), 1500));
        QCOMPARE(Box().document()->blockCount(), 1000);
        QVERIFY(Box().toPlainText().startsWith(QStringLiteral("line 502\n")));
    }

    void CopiesTheSelectionAndClears() {
        OutPrintf(L"Connecting to %s\r\nEnd\r\n", L"127.0.0.1:5000");
        QTRY_VERIFY(Box().toPlainText().contains(QStringLiteral("End\n")));
        QVERIFY(!Box().CanCopy());
        Box().selectAll();
        QVERIFY(Box().CanCopy());
        Box().OnOutBoxClear();
        QCOMPARE(Box().toPlainText(), QString());
        OutPrintf(L"after\n");
        QTRY_COMPARE(Box().toPlainText(), QStringLiteral("after\n"));
    }
};

QUORVEL_UI_TEST(OutBoxTest);

#include "OutBoxTest.moc"
