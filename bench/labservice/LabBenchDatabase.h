// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "labservice/LabStoreSettings.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

// The benchmark's own look into the lab service's database, SQLite or
// PostgreSQL, beside the service's connections: how many states it holds, and
// whether it holds each once. A connection belongs to the thread that opened it.
class LabBenchDatabase
{
public:
    // What the database holds of one run.
    struct RunStates
    {
        qint64 count = 0;
        qint64 lowestSeq = -1;
        qint64 highestSeq = -1;
    };

    explicit LabBenchDatabase(const QString &connectionName);
    ~LabBenchDatabase();
    LabBenchDatabase(const LabBenchDatabase &) = delete;
    LabBenchDatabase &operator=(const LabBenchDatabase &) = delete;

    bool open(const LabStoreSettings &settings);
    QString errorText() const { return m_errorText; }

    // -1 when it cannot be read (the service may not have made the table yet).
    qint64 stateCount();
    // The (pc, run, seq) keys held more than once.
    qint64 duplicateKeys();
    // Keyed by "pc/run".
    QHash<QString, RunStates> runStates();
    // The bytes the states and runs take: the SQLite file, or PostgreSQL's tables with their indexes.
    qint64 sizeBytes();

private:
    qint64 single(const QString &sql);

    QString m_connectionName;
    LabStoreSettings m_settings;
    QSqlDatabase m_db;
    QString m_errorText;
};
