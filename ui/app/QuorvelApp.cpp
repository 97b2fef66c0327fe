/*
 * Carries out the main window's commands on the single document. InitInstance builds the frame,
 * the report and the document in that order, wires each menu action, the drops, the recent files
 * and the single-instance channel to a handler, and opens the starting files. Before the image
 * changes the view is given nullptr, and afterwards the new image. Job commands start a document
 * job, and a timer polls until the job ends, then clears the progress and emits jobEnded.
 * UpdateCommandUI recomputes every action's enabled state after each change and on focus and
 * selection changes.
 */
#include "ui/app/QuorvelApp.h"

#include "document/QuorvelDoc.h"
#include "ui/app/AboutDlg.h"
#include "ui/app/AppProfile.h"
#include "ui/app/CommandIds.h"
#include "ui/app/DocJobs.h"
#include "ui/app/GuiReport.h"
#include "ui/app/InstanceChannel.h"
#include "ui/app/MainFrame.h"
#include "ui/app/OutputWnd.h"
#include "ui/app/PreferenceDlg.h"
#include "ui/app/QuorvelView.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Poll period in milliseconds; the end of a job is noticed at most this much later.
constexpr int JOB_POLL_MS = 100;
const QString RECENT_GROUP = QStringLiteral("Recent File List");

} // namespace

CQuorvelApp::CQuorvelApp() {
    m_jobPoll.setInterval(JOB_POLL_MS);
    connect(&m_jobPoll, &QTimer::timeout, this, &CQuorvelApp::OnJobPoll);
}

CQuorvelApp::~CQuorvelApp() {
    // Nothing to tear down when InitInstance never ran.
    if (!m_pFrame)
        return;
    // A job still running must be able to end: its boxes are no longer shown
    // and its log lines no longer wait for the window.
    m_pReport->Close();
    m_pFrame->OutputPane().OutBox().Close();
    m_pFrame->View().OnUpdate(nullptr);
    // The document goes before the frame, because the report the document was given belongs to the
    // frame.
    m_pDoc.reset(); // stops and joins the job
    m_pFrame.reset();
}

bool CQuorvelApp::InitInstance(const QStringList& files, bool bSingleInstance) {
    m_pFrame = std::make_unique<CMainFrame>();
    // Parented to the frame, so it is deleted with it; the document made next receives the
    // pointer.
    m_pReport = new CGuiReport(m_pFrame.get());
    m_pDoc = std::make_unique<CQuorvelDoc>(m_pReport);
    CMainFrame& frame = *m_pFrame;

    connect(frame.Command(ID_FILE_NEW), &QAction::triggered, this, &CQuorvelApp::OnFileNew);
    connect(frame.Command(ID_FILE_OPEN), &QAction::triggered, this, &CQuorvelApp::OnOpenFile);
    connect(frame.Command(ID_APP_ABOUT), &QAction::triggered, this, &CQuorvelApp::OnAbout);
    connect(frame.Command(ID_PREFERENCE), &QAction::triggered, this, &CQuorvelApp::OnPreference);
    // Program, Verify and Read User ID share one handler and are told apart by the captured id.
    for (UINT nId : {ID_PROGRAM, ID_VERIFY, ID_READ_USERID})
        connect(frame.Command(nId), &QAction::triggered, this, [this, nId] { OnJobCommand(nId); });
    connect(frame.Command(ID_STOP_JOB), &QAction::triggered, this, &CQuorvelApp::OnStopJob);
    connect(frame.Command(ID_EDIT_COPY), &QAction::triggered, this,
            [this] { m_pFrame->OutputPane().OutBox().OnCopy(); });
    connect(&frame, &CMainFrame::recentFileChosen, this,
            [this](const QString& strPath) { OpenDocumentFile(strPath, false); });
    connect(&frame, &CMainFrame::filesDropped, this,
            [this](const QStringList& dropped) { OpenDocumentFile(dropped.first(), false); });
    connect(m_pReport, &CGuiReport::progressChanged, &frame, &CMainFrame::ShowProgress);
    // Edit > Copy follows the output box's selection and the focus.
    connect(&frame.OutputPane().OutBox(), &QPlainTextEdit::copyAvailable, this,
            &CQuorvelApp::UpdateCommandUI);
    connect(qApp, &QApplication::focusChanged, this, &CQuorvelApp::UpdateCommandUI);

    // The channel listens for files sent by later starts. Each file is opened, and then the window
    // is un-minimized and brought to the front.
    if (bSingleInstance) {
        m_pChannel = new CInstanceChannel(this);
        m_pChannel->Listen();
        connect(m_pChannel, &CInstanceChannel::filesReceived, this,
                [this](const QStringList& received) {
                    for (const QString& strFile : received)
                        OpenDocumentFile(strFile, false);
                    m_pFrame->setWindowState(m_pFrame->windowState() & ~Qt::WindowMinimized);
                    m_pFrame->raise();
                    m_pFrame->activateWindow();
                });
    }

    frame.SetRecentFiles(RecentFiles());
    frame.LoadWorkspace();
    // A new document first, so the view has an image even when no file opens.
    OnFileNew();
    for (const QString& strFile : files)
        OpenDocumentFile(strFile, false);
    frame.show();
    UpdateCommandUI();
    return true;
}

void CQuorvelApp::SetTitle() {
    // For example, /data/boot.hex gives "boot.hex - Quorvel".
    const QString strName =
        m_strPath.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_strPath).fileName();
    m_pFrame->setWindowTitle(strName + QStringLiteral(" - Quorvel"));
}

void CQuorvelApp::OnFileNew() {
    // While a job runs the image must stay as it is, so New does nothing.
    if (JobRunning())
        return;
    m_pFrame->View().OnUpdate(nullptr);
    m_pDoc->OnNewDocument();
    m_pFrame->View().OnUpdate(&m_pDoc->m_hexLoaded);
    m_strPath.clear();
    SetTitle();
    UpdateCommandUI();
}

void CQuorvelApp::OnOpenFile() {
    // The dialog starts in the open file's folder.
    const QString strPath = QFileDialog::getOpenFileName(
        m_pFrame.get(), QStringLiteral("Open"), QFileInfo(m_strPath).absolutePath(),
        QStringLiteral("Quorvel Files (*.hex);;All Files (*)"));
    if (!strPath.isEmpty())
        OpenDocumentFile(strPath, true);
}

bool CQuorvelApp::OpenDocumentFile(const QString& strPath, bool bReadAgain) {
    // Compared as absolute paths, so a relative name for the open file also counts as that file.
    const QString strFull = QFileInfo(strPath).absoluteFilePath();
    if (!bReadAgain && !m_strPath.isEmpty() && strFull == m_strPath) {
        m_pFrame->raise();
        m_pFrame->activateWindow();
        return true;
    }
    // Drops and later starts come in whatever runs: the image of a running
    // job must not change under it.
    if (JobRunning()) {
        QMessageBox::information(
            m_pFrame.get(), QStringLiteral("Quorvel"),
            QStringLiteral("A job is running. Open the file when it has ended."));
        return false;
    }
    // Opened only to learn whether it can be read; the temporary QFile closes the file again at
    // once.
    const bool bReadable = QFile(strFull).open(QIODevice::ReadOnly);
    // The view lets go of the image before Load changes it, and gets it back afterwards even when
    // Load fails.
    m_pFrame->View().OnUpdate(nullptr);
    const bool bLoaded = m_pDoc->Load(strFull.toStdWString());
    m_pFrame->View().OnUpdate(&m_pDoc->m_hexLoaded);
    // A file that could be read at all is the open document now, also when
    // its content failed; one that could not be opened changes nothing.
    if (bReadable) {
        m_strPath = strFull;
        SetTitle();
        AddToRecentFileList(strFull);
    }
    UpdateCommandUI();
    // The result tells whether the content loaded, not whether the file became the open one.
    return bLoaded;
}

QStringList CQuorvelApp::RecentFiles() const {
    CAppProfile profile;
    profile.beginGroup(RECENT_GROUP);
    QStringList files;
    // Keys File1 to File<MRU_FILE_COUNT>; empty entries are skipped, so the list has no gaps.
    for (int i = 1; i <= MRU_FILE_COUNT; ++i) {
        const QString strFile = profile.value(QStringLiteral("File%1").arg(i)).toString();
        if (!strFile.isEmpty())
            files << strFile;
    }
    return files;
}

void CQuorvelApp::AddToRecentFileList(const QString& strPath) {
    QStringList files = RecentFiles();
    // The path ends up at the front exactly once; for example, [a, b, c] with b gives [b, a, c].
    files.removeAll(strPath);
    files.prepend(strPath);
    CAppProfile profile;
    profile.beginGroup(RECENT_GROUP);
    for (int i = 1; i <= MRU_FILE_COUNT; ++i) {
        const QString strKey = QStringLiteral("File%1").arg(i);
        // Keys past the list's length are removed, and only the first MRU_FILE_COUNT entries are
        // written. A full list plus a new path therefore loses its oldest entry.
        if (i <= files.size())
            profile.setValue(strKey, files[i - 1]);
        else
            profile.remove(strKey);
    }
    profile.endGroup();
    m_pFrame->SetRecentFiles(files.mid(0, MRU_FILE_COUNT));
}

void CQuorvelApp::OnAbout() {
    CAboutDlg dlg(m_pFrame.get());
    dlg.exec();
}

void CQuorvelApp::OnPreference() {
    // m_dlgPref is refreshed from LoadSettings before each opening, so after a failed save the
    // dialog shows the stored values again.
    m_pDoc->m_dlgPref = LoadSettings();
    CPreferenceDlg dlg(m_pFrame.get());
    dlg.SetSettings(m_pDoc->m_dlgPref);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The document takes the accepted values even when storing them fails below.
    m_pDoc->m_dlgPref = dlg.GetSettings();
    if (!SaveSettings(m_pDoc->m_dlgPref))
        QMessageBox::warning(m_pFrame.get(), QStringLiteral("Quorvel"),
                             QStringLiteral("The settings could not be stored in\n%1")
                                 .arg(QString::fromStdString(SettingsFilePath().string())));
}

void CQuorvelApp::OnJobCommand(UINT nId) {
    // Checked again here, not only through the action's enabled state.
    if (!JobCommandEnabled(*m_pDoc))
        return;
    // Watched until it ends, also when it has ended already.
    if (StartDocJob(*m_pDoc, nId))
        m_jobPoll.start();
    UpdateCommandUI();
}

void CQuorvelApp::OnStopJob() {
    StopDocJob(*m_pDoc);
    UpdateCommandUI();
}

bool CQuorvelApp::JobRunning() const {
    // False while there is no document, before InitInstance or after the destructor released it.
    return m_pDoc && IsDocJobRunning(*m_pDoc);
}

void CQuorvelApp::OnJobPoll() {
    // Keeps polling while the job runs. The first tick after it ends stops the timer, clears the
    // progress and refreshes the commands, and only then emits jobEnded.
    if (JobRunning())
        return;
    m_jobPoll.stop();
    m_pFrame->ShowProgress(QString(), 0, 0);
    UpdateCommandUI();
    emit jobEnded();
}

void CQuorvelApp::UpdateCommandUI() {
    // Signals such as focusChanged can arrive when there is no frame or document; then nothing is
    // updated.
    if (!m_pFrame || !m_pDoc)
        return;
    CMainFrame& frame = *m_pFrame;
    const bool bJobs = JobCommandEnabled(*m_pDoc);
    for (UINT nId : {ID_PROGRAM, ID_VERIFY, ID_READ_USERID})
        frame.Command(nId)->setEnabled(bJobs);
    frame.Command(ID_STOP_JOB)->setEnabled(JobRunning());
    const bool bFiles = FileCommandEnabled(*m_pDoc);
    frame.Command(ID_FILE_NEW)->setEnabled(bFiles);
    frame.Command(ID_FILE_OPEN)->setEnabled(bFiles);
    COutBox& box = frame.OutputPane().OutBox();
    // Copy needs both focus on the box and a selection, which is why both copyAvailable and
    // focusChanged call this method.
    frame.Command(ID_EDIT_COPY)->setEnabled(box.hasFocus() && box.CanCopy());
}
