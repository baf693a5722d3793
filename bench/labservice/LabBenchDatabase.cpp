// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "LabBenchDatabase.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

LabBenchDatabase::LabBenchDatabase(const QString &connectionName) : m_connectionName(connectionName) {}

// The handle in m_db is dropped before removeDatabase because Qt warns, and leaves the connection
// in use, while any QSqlDatabase still refers to it by that name.
LabBenchDatabase::~LabBenchDatabase()
{
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

// The settings are kept so that sizeBytes can later tell SQLite from PostgreSQL and find the file.
// If open fails, the driver's message goes to errorText and false is returned.
bool LabBenchDatabase::open(const LabStoreSettings &settings)
{
    m_settings = settings;
    if (settings.kind == LabStoreSettings::Kind::Sqlite) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        m_db.setDatabaseName(settings.path);
        // Only read: the file is the service's.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        m_db.setHostName(settings.host);
        m_db.setPort(settings.port);
        m_db.setUserName(settings.user);
        m_db.setDatabaseName(settings.database);
    }
    if (!m_db.open()) {
        m_errorText = m_db.lastError().text();
        return false;
    }
    return true;
}

// The answer is the first column of the first row. -1 means the query failed or gave no rows;
// errorText is then set. Because COUNT(*) always gives a row, -1 from the counts means the query
// itself failed.
qint64 LabBenchDatabase::single(const QString &sql)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(sql) || !query.next()) {
        m_errorText = query.lastError().text();
        return -1;
    }
    return query.value(0).toLongLong();
}

qint64 LabBenchDatabase::stateCount()
{
    return single(QStringLiteral("SELECT COUNT(*) FROM states"));
}

// Groups are counted, not extra rows, so a key stored three times adds one.
qint64 LabBenchDatabase::duplicateKeys()
{
    return single(QStringLiteral("SELECT COUNT(*) FROM (SELECT pc, run, seq FROM states GROUP BY pc, run, seq"
                                 " HAVING COUNT(*) > 1) AS repeated"));
}

// Without gaps or repeats, a run's count equals highestSeq - lowestSeq + 1; for example, seq 0 to
// 99 gives 100. On failure the hash is empty, which looks the same as an empty table except
// through errorText.
QHash<QString, LabBenchDatabase::RunStates> LabBenchDatabase::runStates()
{
    QHash<QString, RunStates> runs;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT pc, run, COUNT(*), MIN(seq), MAX(seq) FROM states GROUP BY pc, run"))) {
        m_errorText = query.lastError().text();
        return runs;
    }
    while (query.next()) {
        runs.insert(query.value(0).toString() + QLatin1Char('/') + query.value(1).toString(),
                    RunStates{query.value(2).toLongLong(), query.value(3).toLongLong(), query.value(4).toLongLong()});
    }
    return runs;
}

// For SQLite, the "-wal" log is added because committed pages can still sit there before they
// reach the main file.
qint64 LabBenchDatabase::sizeBytes()
{
    if (m_settings.kind == LabStoreSettings::Kind::Sqlite) {
        const QFileInfo file(m_settings.path);
        const QFileInfo log(m_settings.path + QStringLiteral("-wal"));
        return file.size() + (log.exists() ? log.size() : 0);
    }
    return single(QStringLiteral("SELECT pg_total_relation_size('states') + pg_total_relation_size('runs')"));
}
