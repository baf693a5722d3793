// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

// One Cyclora per user: two would write over each other's library and talk to
// the same machines at once. The first start holds a lock file in the library
// folder and listens on a local socket in the user's runtime folder; a later
// start finds the lock taken, asks the first to come to the front, and ends. A
// lock left by a program that was killed names a process that no longer runs,
// and the next start takes it over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr char kLockFileName[] = "cyclora.lock";
    static constexpr char kActivateMessage[] = "activate\n";
    // How long a second start waits for the first to answer.
    static constexpr int kConnectTimeoutMs = 3000;

    // `lockFolder` holds the lock file; `socketPath` is where the running
    // program listens.
    SingleInstance(const QString &lockFolder, const QString &socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The lock folder and the socket of this user's session.
    static QString defaultSocketPath();

    // True when this is the only Cyclora of the user: the lock is held and the
    // socket listens from now on.
    bool acquire();
    // From a start that did not get the lock: asks the running program to show
    // itself. False when it could not be reached.
    bool activateRunning();
    QString errorText() const { return m_error; }

signals:
    // A later start asked this program to come to the front.
    void activationRequested();

private:
    void acceptConnections();

    QString m_lockPath;
    QLockFile m_lock;
    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    QString m_error;
};
