// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

// Where the lab service keeps the lab's runs: an SQLite file, or a PostgreSQL
// database. PostgreSQL's password never comes from here: libpq takes it from
// PGPASSWORD or ~/.pgpass, so that it is not shown by ps.
struct LabStoreSettings
{
    Q_DECLARE_TR_FUNCTIONS(LabStoreSettings)

public:
    static constexpr int kPostgresPort = 5432;

    enum class Kind
    {
        Sqlite,
        Postgres,
    };

    Kind kind = Kind::Sqlite;
    // The SQLite file.
    QString path;
    QString host;
    int port = kPostgresPort;
    QString user;
    QString database;

    // lab.sqlite in $STATE_DIRECTORY when systemd gives the service one, else under $XDG_DATA_HOME/cyclora-lab/.
    static QString defaultSqlitePath();
    // A file name, or postgresql://user@host[:port]/dbname; nothing, with the
    // reason in plain words in `error`, for anything else.
    static std::optional<LabStoreSettings> fromArgument(const QString &argument, QString *error);
    static LabStoreSettings sqlite(const QString &path);

    // Where it is, for the log: the file, or postgresql://user@host:port/dbname.
    QString description() const;
};
