// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "protocol/TavroProgram.h"
#include "record/RunDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <algorithm>

#include <functional>
#include <memory>

// Time as the tests move it, in UTC, from a fixed morning.
struct ManualClock
{
    // The start includes 250 ms past the second, so times that lose their milliseconds will not
    // match `now`.
    QDateTime now = QDateTime(QDate(2024, 5, 6), QTime(9, 30, 0, 250), Qt::UTC);

    // The returned function reads `now` each time it is called, so later advance() calls show
    // through it. It captures this, so the clock must outlive the function.
    std::function<QDateTime()> function()
    {
        return [this] { return now; };
    }
    void advance(qint64 seconds) { now = now.addSecs(seconds); }
};

// The derived fields follow the run time. Example: runTime 250 gives step 2, cycle 2 and step time
// 10. A runTime of 0 gives step 1 and cycle 0. The probe always reads 0.5 degrees below the block.
inline PCRState machineState(Status status, quint32 runTime, float block = 60.0f)
{
    PCRState state;
    state.set_step(runTime > 0 ? 2 : 1);
    state.set_cycle(runTime / 100);
    state.set_timeinsec(runTime);
    state.set_steptimeinsec(runTime % 30);
    state.set_blocktemp(block);
    state.set_lidtemp(105.0f);
    state.set_probetemp(block - 0.5f);
    state.set_powervoltage(12.0f);
    state.set_status(status);
    state.set_error(NO_ERROR);
    return state;
}

// The cycle count is written into the time field of the step at index kPcrCycleStep − 1 of the
// default program.
inline TavroProgram namedProgram(const QString &name, quint32 cycles = 30)
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(name);
    program.mutable_steps(TavroProgram::kPcrCycleStep - 1)->set_time(cycles);
    return program;
}

// A connection of the test's own to the history file, for looking behind the
// program's back and for holding the file as another program would.
class SideConnection
{
public:
    // The name comes from the object's address, so several live SideConnections, even to one file,
    // each get a distinct Qt connection.
    explicit SideConnection(const QString &path) : m_name(QStringLiteral("side-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // The connection is closed and then removed by name. No QSqlDatabase copy is held here, so
    // removeDatabase has nothing still using it.
    ~SideConnection()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Returns the first column of the first row. A failed statement or one returning no rows gives
    // an invalid QVariant.
    QVariant value(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }
    // Collects the chosen column of every row. A failed statement gives an empty list.
    QVariantList column(const QString &sql, int column = 0) const
    {
        QVariantList values;
        QSqlQuery query(QSqlDatabase::database(m_name));
        query.exec(sql);
        while (query.next())
            values << query.value(column);
        return values;
    }
    bool exec(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        return query.exec(sql);
    }

private:
    QString m_name;
};

// A full disk under the folders filled: every connection the run records open
// to a file there can grow no more (SQLite's max_page_count), and refuses
// writes as a full disk does, with SQLite's "database or disk is full".
class FullDisk
{
public:
    // The hook sees every connection the run records open from now on: it remembers the
    // connection's name and file, and caps it at once if its folder is already full.
    FullDisk()
    {
        RunDatabase::setConnectionSetup([this](QSqlDatabase &db, const QString &path) {
            m_connections.append({db.connectionName(), path});
            if (isFull(path))
                cap(db);
        });
    }
    // Clearing the hook restores normal connections. The hook captures this, so copying is
    // forbidden.
    ~FullDisk() { RunDatabase::setConnectionSetup({}); }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // Connections opened before the fill are capped too, not only the ones opened after it.
    void fill(const QString &folder)
    {
        m_full.append(QDir::cleanPath(folder));
        forEachOpenIn(folder, &FullDisk::cap);
    }
    // Raises the cap on open connections in the folder well above their size, so they can grow
    // again.
    void free(const QString &folder)
    {
        m_full.removeAll(QDir::cleanPath(folder));
        forEachOpenIn(folder, [](const QSqlDatabase &db) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        });
    }

private:
    // A file counts as full when its folder, resolved to an absolute and cleaned path, is among
    // those filled.
    bool isFull(const QString &path) const { return m_full.contains(QDir::cleanPath(QFileInfo(path).absolutePath())); }
    // Limits the file to the pages it has now, at least 1, so any write needing a new page fails
    // as on a full disk. Example: a 12-page file is capped at 12.
    static void cap(const QSqlDatabase &db)
    {
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA page_count"));
        const int pages = query.next() ? std::max(1, query.value(0).toInt()) : 1;
        query.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    }
    // Skips connections to other folders, names Qt no longer knows, and closed connections.
    // database(name, false) looks a connection up without opening it.
    template <typename Action> void forEachOpenIn(const QString &folder, Action action)
    {
        for (const auto &connection : qAsConst(m_connections)) {
            if (QDir::cleanPath(QFileInfo(connection.second).absolutePath()) != QDir::cleanPath(folder) ||
                !QSqlDatabase::contains(connection.first))
                continue;
            QSqlDatabase db = QSqlDatabase::database(connection.first, false);
            if (db.isOpen())
                action(db);
        }
    }

    // Cleaned folder paths currently filled.
    QStringList m_full;
    // Each connection seen by the hook: its name, then its file path. Entries are never removed.
    QVector<QPair<QString, QString>> m_connections;
};
