// Error boxes and job progress for the desktop application. Callable from any
// thread: a job thread waits until the user has dismissed its box.
#pragma once

#include "platform/Report.h"

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <mutex>

class QWidget;

class CGuiReport : public QObject, public CReport {
    Q_OBJECT
public:
    // pParent: the window the boxes belong to. Construct on the GUI thread.
    explicit CGuiReport(QWidget* pParent);

    void ErrorBox(const std::wstring& strText) override;
    void Progress(const wchar_t* pszPass, unsigned nDone, unsigned nTotal) override;

    // From now on boxes are no longer shown and waiting threads go on at once,
    // so a job can end while its window closes. GUI thread.
    void Close();

signals:
    // GUI thread: the latest progress; nTotal 0 ends it.
    void progressChanged(const QString& strPass, unsigned nDone, unsigned nTotal);

private:
    void ShowBox(const QString& strText);
    void DeliverProgress();

    QPointer<QWidget> m_pParent;
    std::mutex m_lock;
    std::condition_variable m_boxDone;
    bool m_bClosed = false;
    // Progress: only the latest values travel, at most one delivery queued.
    QString m_strPass;
    unsigned m_nDone = 0;
    unsigned m_nTotal = 0;
    bool m_bProgressQueued = false;
};
