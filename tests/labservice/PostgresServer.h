// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "labservice/LabStoreSettings.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

// A throwaway PostgreSQL server: Debian's initdb and pg_ctl make a cluster in
// a temporary folder and run it on a free local port, trusting local
// connections, until the test ends. PostgreSQL refuses to run as root, so as
// root the cluster is the postgres user's.
class PostgresServer
{
public:
    // Serves both as the cluster's superuser name given to initdb and as the system account that
    // commands run under when the test runs as root.
    static constexpr char kSuperUser[] = "postgres";

    // Stops the server before the members are destroyed, so pg_ctl still finds its data folder
    // before the QTemporaryDir removes it.
    ~PostgresServer() { stop(); }

    static QString binaries()
    {
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        // Version folders are sorted by name, highest first, so with both 16 and 15 installed the
        // bin folder of 16 is tried first.
        const QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString &version : found) {
            QString bin = versions.filePath(version + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/initdb")))
                return bin;
        }
        // Empty when no version folder holds an initdb; start() reports that as its failure.
        return QString();
    }

    bool start(QString *error)
    {
        const QString bin = binaries();
        if (bin.isEmpty())
            return fail(error, QStringLiteral("no PostgreSQL server under /usr/lib/postgresql (Debian's postgresql)"));
        if (!m_dir.isValid())
            return fail(error, QStringLiteral("no temporary folder"));
        // As root every command runs as postgres through runuser in run(), so that account must
        // own the temporary folder to write the cluster, the log and the socket there.
        if (::geteuid() == 0) {
            const passwd *user = ::getpwnam(kSuperUser);
            if (!user || ::chown(m_dir.path().toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0)
                return fail(error, QStringLiteral("the postgres user cannot be given the temporary folder"));
        }
        // Listening on port 0 lets the system pick a free local port; the probe is closed right
        // away so that PostgreSQL can bind the same port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        const QString data = m_dir.filePath(QStringLiteral("data"));
        // Trust authentication lets every local connection in without a password, and --no-sync
        // skips flushing the new cluster to disk.
        if (!run(bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(kSuperUser), QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("--no-sync"), QStringLiteral("-E"), QStringLiteral("UTF8")},
                 error))
            return false;
        const QString options =
            QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(m_port).arg(m_dir.path());
        // With -w pg_ctl returns only once the server accepts connections, so createDatabase can
        // connect as soon as start() returns.
        if (!run(bin + QStringLiteral("/pg_ctl"),
                 {QStringLiteral("-D"), data, QStringLiteral("-o"), options, QStringLiteral("-l"),
                  m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("start")},
                 error))
            return false;
        // Set only after both commands succeed, so after a failed start stop() does nothing.
        m_running = true;
        return true;
    }

    void stop()
    {
        if (!m_running)
            return;
        // Cleared before the command runs, so a second stop() or the destructor never stops twice;
        // a failing pg_ctl is ignored.
        m_running = false;
        run(binaries() + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("fast"),
             QStringLiteral("-w"), QStringLiteral("stop")},
            nullptr);
    }

    // Zero until start() has picked a port.
    int port() const { return m_port; }

    // A new, empty database on the server, as the lab service is told of it.
    bool createDatabase(const QString &name, LabStoreSettings *settings, QString *error)
    {
        // One connection name per database name, so that several admin connections never clash in
        // QSqlDatabase's registry.
        const QString connection = QStringLiteral("postgres-admin-") + name;
        bool created = false;
        {
            // The inner block ends this handle's life before removeDatabase below, which needs
            // every copy of the connection gone.
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            admin.setHostName(QStringLiteral("127.0.0.1"));
            admin.setPort(m_port);
            admin.setUserName(QLatin1String(kSuperUser));
            // The postgres database that initdb creates is the one to connect to, since a database
            // cannot be created without a connection to another.
            admin.setDatabaseName(QStringLiteral("postgres"));
            if (admin.open()) {
                QSqlQuery query(admin);
                // Double quotes keep the name's case, so LabTest stays LabTest and is not folded
                // to labtest.
                created = query.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
                if (!created && error)
                    *error = query.lastError().text();
            } else if (error) {
                *error = admin.lastError().text();
            }
            admin.close();
        }
        QSqlDatabase::removeDatabase(connection);
        // The settings are filled whether or not the database was made; only the return value says
        // which.
        settings->kind = LabStoreSettings::Kind::Postgres;
        settings->host = QStringLiteral("127.0.0.1");
        settings->port = m_port;
        settings->user = QLatin1String(kSuperUser);
        settings->database = name;
        return created;
    }

private:
    static bool fail(QString *error, const QString &reason)
    {
        if (error)
            *error = reason;
        return false;
    }

    bool run(const QString &program, const QStringList &arguments, QString *error)
    {
        QProcess process;
        // Merged channels put the command's errors and ordinary output into the one text that a
        // failure reports.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(m_dir.path());
        if (::geteuid() == 0)
            process.start(QStringLiteral("runuser"),
                          QStringList{QStringLiteral("-u"), QLatin1String(kSuperUser), QStringLiteral("--"), program} +
                              arguments);
        else
            process.start(program, arguments);
        // A timeout after 60 seconds, a crash or a nonzero exit code each give an error such as
        // "…/initdb failed: " followed by the trimmed output.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            return fail(
                error,
                QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()).trimmed()));
        }
        return true;
    }

    QTemporaryDir m_dir;
    int m_port = 0;
    bool m_running = false;
};
