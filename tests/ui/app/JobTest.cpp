// Update commands against the simulated board: the commands switch off while
// a job runs and come back when it ends, the log shows the job, and Stop ends
// a job early and cleanly.
#include "TestMain.h"

#include "document/QuorvelDoc.h"
#include "image/HexWriter.h"
#include "ui/app/AppProfile.h"
#include "ui/app/CommandIds.h"
#include "ui/app/MainFrame.h"
#include "ui/app/OutputWnd.h"
#include "ui/app/QuorvelApp.h"

#include <QAction>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A board on a loopback TCP port; bSlow paces it like a slow serial line.
class CSimulator {
public:
    // Port 0 lets the system pick a free port; the simulator prints the address it actually
    // listens on.
    explicit CSimulator(bool bSlow) {
        QStringList args{"--tcp", "127.0.0.1:0"};
        if (bSlow)
            args << "--throttle-bps"
                 << "20000";
        m_process.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-board-sim"), args);
    }
    // The simulator is stopped and waited on for up to 5 seconds, so no simulator process outlives
    // the test.
    ~CSimulator() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    // "127.0.0.1:PORT" once the board listens; empty when it did not start.
    QString Address() {
        while (m_process.waitForReadyRead(10000) || m_process.canReadLine()) {
            while (m_process.canReadLine()) {
                const QString strLine = QString::fromUtf8(m_process.readLine()).trimmed();
                if (strLine.startsWith(QStringLiteral("tcp ")))
                    return strLine.mid(4);
            }
        }
        return {};
    }

private:
    QProcess m_process;
};

// These commands must also be switched off while a job runs.
constexpr UINT FILE_COMMANDS[] = {ID_FILE_NEW, ID_FILE_OPEN};
constexpr UINT JOB_COMMANDS[] = {ID_PROGRAM, ID_VERIFY, ID_READ_USERID};

} // namespace

class JobTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_strFile;

    // An app with 16 KiB of program at 0x1D010000 open, the board at strPort.
    std::unique_ptr<CQuorvelApp> OpenApp(const QString& strPort) {
        ResetSettings();
        CAppProfile profile;
        // The board address is stored as the port setting, which is how the app finds the
        // simulator.
        profile.setValue("Settings/Port", strPort);
        profile.setValue("Settings/Version", 0); // nothing inserted, no boot server
        // sync writes the settings to disk before the new app starts and reads them.
        profile.sync();
        auto pApp = std::make_unique<CQuorvelApp>();
        pApp->InitInstance({m_strFile}, false);
        return pApp;
    }

    static QString Log(CQuorvelApp& app) { return app.Frame().OutputPane().OutBox().toPlainText(); }

private slots:
    // Runs once for the whole test: 0x4000 bytes at 0x1D010000, each byte i*7 kept mod 256,
    // written to a HEX file that every test opens.
    void initTestCase() {
        CHexFile image;
        std::vector<BYTE> program(0x4000);
        for (size_t i = 0; i < program.size(); ++i)
            program[i] = static_cast<BYTE>(i * 7);
        image.AddBlock(0x1D010000, program.data(), static_cast<DWORD>(program.size()), true);
        m_strFile = m_dir.filePath("program.hex");
        QVERIFY(WriteHexFile(image, m_strFile.toStdString()));
    }

    void CommandsRestWhileAJobRuns() {
        CSimulator board(false);
        const QString strPort = board.Address();
        QVERIFY(!strPort.isEmpty());
        auto pApp = OpenApp(strPort);
        CMainFrame& frame = pApp->Frame();
        for (UINT nId : JOB_COMMANDS)
            QVERIFY(frame.Command(nId)->isEnabled());

        QSignalSpy ended(pApp.get(), &CQuorvelApp::jobEnded);
        frame.Command(ID_PROGRAM)->trigger();
        // The job starts in the background; the commands are already disabled when trigger
        // returns.
        for (UINT nId : JOB_COMMANDS)
            QVERIFY(!frame.Command(nId)->isEnabled());
        for (UINT nId : FILE_COMMANDS)
            QVERIFY(!frame.Command(nId)->isEnabled());
        QVERIFY(frame.Command(ID_STOP_JOB)->isEnabled());

        QVERIFY(ended.wait(60000));
        for (UINT nId : JOB_COMMANDS)
            QVERIFY(frame.Command(nId)->isEnabled());
        for (UINT nId : FILE_COMMANDS)
            QVERIFY(frame.Command(nId)->isEnabled());
        QVERIFY(!frame.Command(ID_STOP_JOB)->isEnabled());
        // The log is filled later than jobEnded fires, so the check waits for the final "End"
        // line.
        QTRY_VERIFY(Log(*pApp).contains(QStringLiteral("End\n")));
        const QString strLog = Log(*pApp);
        QVERIFY(strLog.contains(QStringLiteral("Connecting to %1\n").arg(strPort)));
        // 1D013E00 lies 0x200 bytes below 0x1D014000, which is the end of the program, so the
        // write reached the image's end.
        QVERIFY(strLog.contains(QStringLiteral("Write addr=1D013E00\n")));
        QVERIFY(pApp->Doc().WaitJob()); // verified and started

        // A second job on the same app works once the first one has ended.
        frame.Command(ID_READ_USERID)->trigger();
        QVERIFY(ended.wait(60000));
        QTRY_VERIFY(Log(*pApp).contains(QStringLiteral("USERID= 0x1203 QDM 18-03\n")));
    }

    // A job that ends at once (no port number) still comes back as ended.
    void AJobEndingAtOnceIsSeenToEnd() {
        // "board" has no port number, so the job fails at once; the test checks that jobEnded is
        // still emitted and Verify returns.
        auto pApp = OpenApp(QStringLiteral("board"));
        QSignalSpy ended(pApp.get(), &CQuorvelApp::jobEnded);
        pApp->Frame().Command(ID_VERIFY)->trigger();
        QVERIFY(ended.wait(10000));
        QTRY_VERIFY(Log(*pApp).contains(QStringLiteral("Invalid host name: board\n")));
        QVERIFY(pApp->Frame().Command(ID_VERIFY)->isEnabled());
    }

    void StopEndsAJobCleanly() {
        // The slow board keeps the write going long enough for Stop to arrive in the middle of it.
        CSimulator board(true);
        const QString strPort = board.Address();
        QVERIFY(!strPort.isEmpty());
        auto pApp = OpenApp(strPort);
        CMainFrame& frame = pApp->Frame();
        QSignalSpy ended(pApp.get(), &CQuorvelApp::jobEnded);
        frame.Command(ID_PROGRAM)->trigger();
        // Stop is sent only after writing has visibly begun.
        QTRY_VERIFY_WITH_TIMEOUT(Log(*pApp).contains(QStringLiteral("Write addr=")), 30000);
        auto* pProgress = frame.findChild<QProgressBar*>();
        QTRY_VERIFY(pProgress->isVisible());
        QVERIFY(pProgress->format().startsWith(QStringLiteral("Writing")));
        frame.Command(ID_STOP_JOB)->trigger();
        QVERIFY(ended.wait(30000));
        QTRY_VERIFY(Log(*pApp).contains(QStringLiteral("End\n")));
        // No read of the last 0x200 bytes ever happened, so the job stopped before finishing.
        QVERIFY(!Log(*pApp).contains(QStringLiteral("Read addr=1D013E00\n")));
        // WaitJob reports false for a stopped job, where the full run in CommandsRestWhileAJobRuns
        // gave true.
        QVERIFY(!pApp->Doc().WaitJob());
        QVERIFY(!pProgress->isVisible());
        QVERIFY(frame.Command(ID_PROGRAM)->isEnabled());
    }
};

QUORVEL_UI_TEST(JobTest);

#include "JobTest.moc"
