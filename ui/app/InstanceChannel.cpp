/*
 * Keeps one running program per user and settings file through a named QLocalServer. A later start
 * calls HandOff, which sends absolute paths one per line, ends the list with an empty line and
 * waits for an "ok" reply. The running program, once Listen succeeds, collects each connection's
 * text in OnConnection, replies and emits filesReceived. Listen takes over a name left behind by a
 * process that no longer answers.
 */
#include "ui/app/InstanceChannel.h"

#include "ui/app/AppProfile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

constexpr int HANDOFF_TIMEOUT_MS = 3000;
// The reply that confirms a complete list; HandOff accepts any answer that starts with it.
const QByteArray HANDOFF_ACK = "ok\n";

} // namespace

CInstanceChannel::CInstanceChannel(QObject* pParent)
    : QObject(pParent), m_pServer(new QLocalServer(this)) {
    connect(m_pServer, &QLocalServer::newConnection, this, &CInstanceChannel::OnConnection);
}

QString CInstanceChannel::ServerName() {
    // Per user and per settings file, so a test with its own settings never
    // talks to the program on the desktop.
    const QByteArray key = CAppProfile().fileName().toUtf8();
    // The user id plus the first 12 hex digits of the SHA-1 of the settings path, so both programs
    // compute the same name from the same inputs.
    return QStringLiteral("quorvel-%1-%2")
        .arg(::getuid())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12)));
}

bool CInstanceChannel::HandOff(const QStringList& files) {
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(HANDOFF_TIMEOUT_MS))
        return false;
    QByteArray message;
    for (const QString& strFile : files)
        message += QFileInfo(strFile).absoluteFilePath().toUtf8() + '\n';
    message += '\n'; // end of the list
    socket.write(message);
    if (!socket.waitForBytesWritten(HANDOFF_TIMEOUT_MS))
        return false;
    QByteArray answer;
    // Reads until at least the reply's length has arrived or a wait times out; each wait lasts up
    // to 3000 ms.
    while (answer.size() < HANDOFF_ACK.size() && socket.waitForReadyRead(HANDOFF_TIMEOUT_MS))
        answer += socket.readAll();
    return answer.startsWith(HANDOFF_ACK);
}

bool CInstanceChannel::Listen() {
    // Listening can fail while the name is still in use, including a name left behind by a process
    // that ended without closing it.
    if (m_pServer->listen(ServerName()))
        return true;
    // A program that answers owns the name; a name left by a crash is freed.
    QLocalSocket probe;
    probe.connectToServer(ServerName());
    // A connection within 500 ms proves that a live program owns the name.
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(ServerName());
    return m_pServer->listen(ServerName());
}

void CInstanceChannel::OnConnection() {
    while (QLocalSocket* pSocket = m_pServer->nextPendingConnection()) {
        // Each socket deletes itself once the peer disconnects.
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] {
            // Data may arrive in pieces, so the text received so far is kept in a dynamic property
            // on the socket until the list is complete.
            QByteArray buffer = pSocket->property("buffer").toByteArray() + pSocket->readAll();
            pSocket->setProperty("buffer", buffer);
            // A list ends with an empty line, so a full message ends in two newlines; a message
            // that is a single newline is an empty list.
            if (!buffer.endsWith("\n\n") && buffer != "\n")
                return;
            QStringList files;
            for (const QByteArray& line : buffer.split('\n'))
                if (!line.isEmpty())
                    files << QString::fromUtf8(line);
            // The reply goes out before the signal, so the sender's confirmation does not wait on
            // what the slots do with the files.
            pSocket->write(HANDOFF_ACK);
            pSocket->flush();
            emit filesReceived(files);
        });
    }
}
