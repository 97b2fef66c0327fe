// One running Quorvel per user and settings file: a second start with file
// names hands them to the running program over a local socket and ends.
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

class CInstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit CInstanceChannel(QObject* pParent = nullptr);

    // Hands the files to a running program; true when it confirmed them.
    static bool HandOff(const QStringList& files);

    // Starts answering later starts. False when another program answers
    // already (this one then runs on its own).
    bool Listen();

signals:
    void filesReceived(const QStringList& files);

private:
    static QString ServerName();
    void OnConnection();

    QLocalServer* m_pServer;
};
