// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "protocol/TavroProgram.h"
#include "record/RunDatabase.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// Time as the tests move it, in UTC, from a fixed morning.
struct ManualClock
{
    QDateTime now = QDateTime(QDate(2024, 5, 6), QTime(9, 30, 0, 250), Qt::UTC);

    std::function<QDateTime()> function()
    {
        return [this] { return now; };
    }
    void advance(qint64 seconds) { now = now.addSecs(seconds); }
};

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
    explicit SideConnection(const QString &path) : m_name(QStringLiteral("side-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~SideConnection()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    QVariant value(const QString &sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }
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
