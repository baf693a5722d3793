// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/SingleInstance.h"

#include "ui/app/AppLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <memory>

#include <unistd.h>

SingleInstance::SingleInstance(const QString &lockFolder, const QString &socketPath, QObject *parent)
    : QObject(parent), m_lockPath(lockFolder + QLatin1Char('/') + QLatin1String(kLockFileName)), m_lock(m_lockPath),
      m_socketPath(socketPath)
{
    // Never stale by age: a run lasts days. A lock whose process is gone is
    // stale at once.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath()
{
    // The runtime folder is the user's own; /tmp is shared, so the name there
    // carries the user.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/cyclora.socket");
    return QDir::tempPath() + QStringLiteral("/cyclora-%1.socket").arg(::getuid());
}

bool SingleInstance::acquire()
{
    QDir().mkpath(QFileInfo(m_lockPath).absolutePath());
    if (!m_lock.tryLock(0)) {
        m_error = m_lock.error() == QLockFile::LockFailedError
                      ? tr("Cyclora is already running.")
                      : tr("The lock file %1 cannot be made.").arg(QDir::toNativeSeparators(m_lockPath));
        // A folder that cannot hold the lock (read-only home) must not keep the
        // user from their machines: without a lock, run anyway.
        if (m_lock.error() != QLockFile::LockFailedError) {
            qCWarning(lcApp).noquote() << m_error;
            acceptConnections();
            return true;
        }
        return false;
    }
    acceptConnections();
    return true;
}

void SingleInstance::acceptConnections()
{
    // The socket of a killed program is still there; the lock says it is ours now.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcApp).noquote() << "Later starts cannot reach this one:" << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A long request may come in several reads.
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
                *received += socket->readAll();
                if (received->size() > kMaxRequestBytes) {
                    qCWarning(lcApp) << "A request of more than" << kMaxRequestBytes << "bytes was refused";
                    socket->disconnectFromServer();
                    return;
                }
                const std::optional<QStringList> libraryFiles = readRequest(*received);
                if (!libraryFiles)
                    return;
                socket->disconnectFromServer();
                qCInfo(lcApp) << "Brought to the front by a later start";
                emit activationRequested();
                if (!libraryFiles->isEmpty())
                    emit importRequested(*libraryFiles);
            });
        }
    });
}

QByteArray SingleInstance::requestMessage(const QStringList &libraryFiles)
{
    QByteArray message;
    // Percent-encoded, a path with a line feed or any other character stays on its line.
    for (const QString &file : libraryFiles)
        message += kImportPrefix + QUrl::toPercentEncoding(file, "/") + '\n';
    return message + kActivateMessage;
}

std::optional<QStringList> SingleInstance::readRequest(const QByteArray &received)
{
    const QByteArray importPrefix(kImportPrefix);
    const QByteArray activateLine = QByteArray(kActivateMessage).chopped(1);
    QStringList libraryFiles;
    int start = 0;
    for (int end = received.indexOf('\n'); end >= 0; start = end + 1, end = received.indexOf('\n', start)) {
        const QByteArray line = received.mid(start, end - start);
        if (line == activateLine)
            return libraryFiles;
        if (line.startsWith(importPrefix) && line.size() > importPrefix.size())
            libraryFiles << QUrl::fromPercentEncoding(line.mid(importPrefix.size()));
    }
    return std::nullopt;
}

bool SingleInstance::activateRunning(const QStringList &libraryFiles)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(requestMessage(libraryFiles));
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    // The running program hangs up once it has read the request.
    socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}
