// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;

// One Cyclora per user: two would write over each other's library and talk to
// the same machines at once. The first start holds a lock file in the library
// folder and listens on a local socket in the user's runtime folder; a later
// start finds the lock taken, asks the first to come to the front, and ends. A
// lock left by a program that was killed names a process that no longer runs,
// and the next start takes it over. A later start given library files passes
// them on, and the first imports them.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr char kLockFileName[] = "cyclora.lock";
    // A request is one line per library file to import, then the line that
    // ends it: "import <percent-encoded absolute path>" ... "activate".
    static constexpr char kActivateMessage[] = "activate\n";
    static constexpr char kImportPrefix[] = "import ";
    // A request longer than this is no later start's: the program hangs up.
    static constexpr int kMaxRequestBytes = 1 << 20;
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
    // itself and import `libraryFiles`. False when it could not be reached.
    bool activateRunning(const QStringList &libraryFiles = {});
    QString errorText() const { return m_error; }

    // What a later start sends.
    static QByteArray requestMessage(const QStringList &libraryFiles);
    // The library files of the request in `received`, once its last line has
    // come; nothing while it is incomplete. Lines it does not know are passed over.
    static std::optional<QStringList> readRequest(const QByteArray &received);

signals:
    // A later start asked this program to come to the front.
    void activationRequested();
    // ... and to import these library files; after activationRequested().
    void importRequested(const QStringList &libraryFiles);

private:
    void acceptConnections();

    QString m_lockPath;
    QLockFile m_lock;
    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    QString m_error;
};
