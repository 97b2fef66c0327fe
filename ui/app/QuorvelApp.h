// The application: ties the firmware document, the main frame and its grid
// view together, and carries out the commands of the menus.
#pragma once

#include "platform/Types.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

class CGuiReport;
class CInstanceChannel;
class CMainFrame;
class CQuorvelDoc;

class CQuorvelApp : public QObject {
    Q_OBJECT
public:
    CQuorvelApp();
    ~CQuorvelApp() override;

    // Creates the document (with the stored settings), the frame and the
    // view, opens the files named (the last one stays open) and shows the
    // window. With bSingleInstance, later starts hand their files over.
    bool InitInstance(const QStringList& files, bool bSingleInstance = true);

    CQuorvelDoc& Doc() { return *m_pDoc; }
    CMainFrame& Frame() { return *m_pFrame; }
    const QString& DocumentPath() const { return m_strPath; }
    QStringList RecentFiles() const;

    // File > New.
    void OnFileNew();
    // File > Open...: asks for a file and reads it, also when it is the one open.
    void OnOpenFile();
    // Opens a file. bReadAgain false (recent files, drops, later starts):
    // the file that is open already is only brought to the front.
    bool OpenDocumentFile(const QString& strPath, bool bReadAgain);
    void OnAbout();
    // Edit > Preference: the stored settings in the dialog; OK stores them.
    void OnPreference();
    // Update > Program, Verify, Read User ID, Stop.
    void OnJobCommand(UINT nId);
    void OnStopJob();

    // Brings every command's enabled state up to date.
    void UpdateCommandUI();

signals:
    // A job that was started has ended (seen within a tenth of a second).
    void jobEnded();

private:
    void AddToRecentFileList(const QString& strPath);
    void SetTitle();
    bool JobRunning() const;
    void OnJobPoll();

    std::unique_ptr<CQuorvelDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    CGuiReport* m_pReport = nullptr; // owned by the frame
    CInstanceChannel* m_pChannel = nullptr;
    QString m_strPath; // the open file; empty for a new document
    QTimer m_jobPoll;  // watches a running job until it ends
};
