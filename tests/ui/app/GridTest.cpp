// The image grid: rows, addresses and byte columns as the walker's 16-byte
// chunks place them, and the scrolling keys.
#include "TestMain.h"

#include "image/HexFileRead.h"
#include "ui/app/QuorvelView.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTest>

namespace {

// One block for Fill: a start address and its bytes, which may be empty.
struct _BLOCKDEF {
    DWORD dwAddress;
    std::vector<BYTE> bytes;
};

} // namespace

// Registering the type is what lets QTest::addColumn and QFETCH carry a vector of blocks.
Q_DECLARE_METATYPE(std::vector<_BLOCKDEF>)

namespace {

void Fill(CHexFile& image, const std::vector<_BLOCKDEF>& blocks) {
    // Cleared first so the image holds only the given blocks.
    image.RemoveAll();
    // An empty vector's data() may be null, so a pointer to this static byte is passed with length
    // 0 instead.
    static const BYTE none = 0;
    for (const _BLOCKDEF& block : blocks)
        image.AddBlock(block.dwAddress, block.bytes.empty() ? &none : block.bytes.data(),
                       static_cast<DWORD>(block.bytes.size()), false);
}

// Counting(0x20) gives 00 to 1F; Counting(8, 0xA0) gives A0 to A7. Values wrap as BYTE.
std::vector<BYTE> Counting(int n, int nFirst = 0) {
    std::vector<BYTE> bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<BYTE>(nFirst + i);
    return bytes;
}

// The grid as lines of text: "address|b0|b1|...|b15" per row, header first.
QStringList Rows(const CHexGridModel& model) {
    QStringList rows;
    for (int r = 0; r < model.GridRows(); ++r) {
        QStringList cells;
        // Column 0 is the address and columns 1 to 16 are the bytes, so each line has 17 cells.
        for (int c = 0; c <= 16; ++c)
            cells << model.GridText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Byte columns not in the map stay empty, so Row("", {}) is a row of 17 empty cells.
QString Row(const QString& strAddress, const std::map<int, QString>& bytes) {
    QStringList cells{strAddress};
    for (int c = 0; c < 16; ++c)
        cells << (bytes.count(c) ? bytes.at(c) : QString());
    return cells.join(QLatin1Char('|'));
}

const QString HEADER = QStringLiteral("Address|0|1|2|3|4|5|6|7|8|9|A|B|C|D|E|F");

} // namespace

class GridTest : public QObject {
    Q_OBJECT
private slots:
    void ShowsTheImageAsRowsOfSixteenBytes_data() {
        QTest::addColumn<std::vector<_BLOCKDEF>>("blocks");
        QTest::addColumn<QStringList>("expected");
        std::map<int, QString> first, second;
        for (int i = 0; i < 16; ++i) {
            // Two upper-case hex digits, padded with zeros: 0 becomes "00" and 15 becomes "0F".
            first[i] = QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
            second[i] = QStringLiteral("%1").arg(16 + i, 2, 16, QLatin1Char('0')).toUpper();
        }
        QTest::newRow("one block of 0x20 bytes")
            << std::vector<_BLOCKDEF>{{0x1D000000, Counting(0x20)}}
            << QStringList{HEADER, Row("1D000000", first), Row("1D000010", second)};
        // The gap between the two lines becomes a single empty row, not one row for each skipped
        // 16-byte line.
        QTest::newRow("two blocks inside their lines")
            << std::vector<_BLOCKDEF>{{0x1D000008, {0xAA, 0xBB, 0xCC, 0xDD}},
                                      {0x1FC00000, {0x0F, 0xF0}}}
            << QStringList{HEADER, Row("1D000000", {{8, "AA"}, {9, "BB"}, {10, "CC"}, {11, "DD"}}),
                           Row("", {}), Row("1FC00000", {{0, "0F"}, {1, "F0"}})};
        // 0x1D00000E puts the first two bytes in columns 14 and 15; the other three continue at
        // columns 0 to 2 of the next line.
        QTest::newRow("block crossing a line")
            << std::vector<_BLOCKDEF>{{0x1D00000E, {1, 2, 3, 4, 5}}}
            << QStringList{HEADER, Row("1D000000", {{14, "01"}, {15, "02"}}),
                           Row("1D000010", {{0, "03"}, {1, "04"}, {2, "05"}})};
        // A block with no bytes still gets a row, its address rounded down from 0x123 to 0x120.
        QTest::newRow("empty block")
            << std::vector<_BLOCKDEF>{{0x1D000123, {}}} << QStringList{HEADER, Row("1D000120", {})};
        QTest::newRow("no blocks") << std::vector<_BLOCKDEF>{} << QStringList{HEADER};
        // The block ends exactly at the top of the 32-bit space: 0xFFFFFFF8 plus 8 bytes fill
        // columns 8 to 15 of line FFFFFFF0.
        QTest::newRow("top of the address space")
            << std::vector<_BLOCKDEF>{{0xFFFFFFF8, Counting(8, 0xA0)}}
            << QStringList{HEADER, Row("FFFFFFF0", {{8, "A0"},
                                                    {9, "A1"},
                                                    {10, "A2"},
                                                    {11, "A3"},
                                                    {12, "A4"},
                                                    {13, "A5"},
                                                    {14, "A6"},
                                                    {15, "A7"}})};
    }

    void ShowsTheImageAsRowsOfSixteenBytes() {
        QFETCH(std::vector<_BLOCKDEF>, blocks);
        QFETCH(QStringList, expected);
        CHexFile image;
        Fill(image, blocks);
        CQuorvelView view;
        // The model is filled only by OnUpdate; without it the view keeps its starting row (see
        // the next test).
        view.OnUpdate(&image);
        QCOMPARE(Rows(view.Model()), expected);
    }

    void StartsWithOneEmptyAddressRow() {
        CQuorvelView view;
        QCOMPARE(Rows(view.Model()), (QStringList{HEADER, Row("00000000", {})}));
    }

    // Every real file: each chunk of the walker at grid row n + k, its
    // address rounded down, its bytes under their low address digit, and
    // nothing else in the grid.
    void AgreesWithTheWalkerOnEveryTestFile() {
        const QDir dir(QStringLiteral(QUORVEL_TESTDATA "/pic32-hex"));
        const QStringList files = dir.entryList({QStringLiteral("*.hex")});
        QVERIFY(!files.isEmpty());
        for (const QString& strFile : files) {
            QFile file(dir.filePath(strFile));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            CHexFile image;
            QVERIFY2(image.Read(std::string_view(text.constData(), text.size())),
                     qPrintable(strFile));
            CQuorvelView view;
            view.OnUpdate(&image);
            const CHexGridModel& model = view.Model();

            // Entry 0 stands for the header and is never compared, because the loop below starts
            // at row 1.
            std::vector<QStringList> expected(1);
            CHexFileRead walker(&image);
            BYTE chunk[16];
            DWORD dwAddress = 0, nLength = 0;
            // The row is n plus the walker's block index, so each new block adds one empty row.
            // For example, block 0's chunks go to rows 1 and 2, then block 1's first chunk goes to
            // row 4 and row 3 stays empty.
            int nBlock = 0, n = 1;
            while (walker.ReadBlock(chunk, 16, dwAddress, nLength, &nBlock)) {
                const size_t r = static_cast<size_t>(n + nBlock);
                // Growing the vector leaves skipped gap rows as empty lists.
                expected.resize(r + 1, QStringList());
                QStringList cells(17);
                cells[0] =
                    QStringLiteral("%1").arg(dwAddress & ~15u, 8, 16, QLatin1Char('0')).toUpper();
                // Each byte sits in its column, which is the low address digit plus 1; 0x1D00000E
                // goes to column 15.
                for (DWORD i = 0; i < nLength; ++i)
                    cells[static_cast<int>(dwAddress % 16 + 1 + i)] =
                        QStringLiteral("%1").arg(chunk[i], 2, 16, QLatin1Char('0')).toUpper();
                expected[r] = cells;
                ++n;
            }
            // Equal row counts mean the grid has no rows beyond those the walker produced.
            QCOMPARE(model.GridRows(), static_cast<int>(expected.size()));
            for (int r = 1; r < model.GridRows(); ++r) {
                QStringList want = expected[static_cast<size_t>(r)];
                // A gap row is expected to show 17 empty cells.
                if (want.isEmpty())
                    want = QStringList(17);
                QStringList got;
                for (int c = 0; c <= 16; ++c)
                    got << model.GridText(r, c);
                QVERIFY2(got == want, qPrintable(QStringLiteral("%1 row %2").arg(strFile).arg(r)));
            }
        }
    }

    void KeysScrollWithinTheGrid() {
        CHexFile image;
        Fill(image, {{0x1D000000, std::vector<BYTE>(0x1000, 0x5A)}}); // 256 rows
        CQuorvelView view;
        // Sized well under 256 rows tall, so a page is smaller than the grid and the scroll keys
        // have room to move.
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Updated after the view is shown, so PageRows comes from the real on-screen height.
        view.OnUpdate(&image);
        const int nPage = view.PageRows();
        QVERIFY(nPage > 1 && nPage < 256);

        QTest::keyClick(&view, Qt::Key_Home);
        // The first data row is 1, and Up below it stays there.
        QCOMPARE(view.TopRow(), 1);
        QTest::keyClick(&view, Qt::Key_PageDown);
        QCOMPARE(view.TopRow(), 1 + nPage);
        QTest::keyClick(&view, Qt::Key_Up);
        QCOMPARE(view.TopRow(), nPage);
        QTest::keyClick(&view, Qt::Key_PageUp);
        QTest::keyClick(&view, Qt::Key_PageUp);
        QCOMPARE(view.TopRow(), 1);
        QTest::keyClick(&view, Qt::Key_Up);
        QCOMPARE(view.TopRow(), 1);

        // End and Page Down stop at the last page; Down does not pass it.
        QTest::keyClick(&view, Qt::Key_End);
        // Scroll-bar value 0 corresponds to TopRow 1, so the last possible top row is the maximum
        // plus 1.
        const int nLastTop = view.verticalScrollBar()->maximum() + 1;
        QCOMPARE(view.TopRow(), nLastTop);
        QTest::keyClick(&view, Qt::Key_PageDown);
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.TopRow(), nLastTop);

        QTest::keyClick(&view, Qt::Key_Left);
        QCOMPARE(view.LeftCol(), 1);
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(&view, Qt::Key_Right);
        // Forty Right presses are more than enough to reach the end; columns stop at the
        // scroll-bar maximum plus 1, and no further than byte column 16.
        QCOMPARE(view.LeftCol(), view.horizontalScrollBar()->maximum() + 1);
        QVERIFY(view.LeftCol() <= 16);
    }

    void SmallGridPagesByTen() {
        CHexFile image;
        Fill(image, {{0x1D000000, {1}}});
        CQuorvelView view;
        view.OnUpdate(&image);
        // A view that was never shown or sized reports a page of 10 rows.
        QCOMPARE(view.PageRows(), 10);
    }
};

QUORVEL_UI_TEST(GridTest);

#include "GridTest.moc"
