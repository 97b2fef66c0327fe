/*
 * Carries error boxes and progress from any thread to the thread that owns this object. On that
 * thread, ErrorBox shows a modal box at once. From another thread it queues the box and blocks on
 * m_boxDone until the box closes or Close sets m_bClosed. Progress keeps only the latest values
 * under m_lock and queues at most one DeliverProgress, which clears the flag and emits
 * progressChanged.
 */
#include "ui/app/GuiReport.h"

#include <QMessageBox>
#include <QThread>
#include <QWidget>

CGuiReport::CGuiReport(QWidget* pParent) : QObject(pParent), m_pParent(pParent) {}

void CGuiReport::ShowBox(const QString& strText) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorvel"), strText, QMessageBox::Ok,
                    m_pParent);
    box.exec();
}

void CGuiReport::ErrorBox(const std::wstring& strText) {
    const QString text = QString::fromStdWString(strText);
    // thread() is the thread that owns this object, which the header requires to be the GUI
    // thread.
    if (QThread::currentThread() == thread()) {
        if (!m_bClosed)
            ShowBox(text);
        return;
    }
    // A job thread: the box is shown by the GUI thread, the job waits for it.
    auto bDone = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        this,
        [this, text, bDone] {
            if (!m_bClosed)
                ShowBox(text);
            std::lock_guard lock(m_lock);
            *bDone = true;
            m_boxDone.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_lock);
    // The predicate covers spurious wakeups and a Close that came before the wait began.
    m_boxDone.wait(lock, [&] { return *bDone || m_bClosed; });
}

void CGuiReport::Progress(const wchar_t* pszPass, unsigned nDone, unsigned nTotal) {
    std::lock_guard lock(m_lock);
    m_strPass = QString::fromWCharArray(pszPass ? pszPass : L"");
    m_nDone = nDone;
    m_nTotal = nTotal;
    if (m_bProgressQueued || m_bClosed)
        return;
    m_bProgressQueued = true;
    // Further calls before delivery only overwrite the values, so a fast job queues one event, not
    // one per call.
    QMetaObject::invokeMethod(this, &CGuiReport::DeliverProgress, Qt::QueuedConnection);
}

void CGuiReport::DeliverProgress() {
    QString strPass;
    unsigned nDone, nTotal;
    {
        std::lock_guard lock(m_lock);
        m_bProgressQueued = false;
        strPass = m_strPass;
        nDone = m_nDone;
        nTotal = m_nTotal;
    }
    emit progressChanged(strPass, nDone, nTotal);
}

void CGuiReport::Close() {
    std::lock_guard lock(m_lock);
    m_bClosed = true;
    m_boxDone.notify_all();
}
