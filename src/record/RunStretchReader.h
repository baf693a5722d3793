// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "record/RunStretch.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

class RunDatabase;

// Works out runs' stretches (RunDatabase::stretches) on a thread of its own,
// through a read-only connection of its own to the history file, and tells each
// when done: a day-long run takes SQLite a good fraction of a second to go
// through, which the window's thread must never wait for.
class RunStretchReader : public QObject
{
    Q_OBJECT

public:
    explicit RunStretchReader(const QString &databasePath, QObject *parent = nullptr);
    ~RunStretchReader() override;

    // Asks for a run's stretches; stretchesRead() follows, also for a run the
    // file does not hold (with none). Asks are answered in order.
    void request(qint64 runId);

signals:
    void stretchesRead(qint64 runId, const QVector<RunStretch> &stretches);

private:
    QString m_path;
    QThread m_thread;
    // Lives on the thread: the requests run in its turns of the event loop.
    QObject *m_worker = nullptr;
    // Made, used and closed on the thread only.
    std::unique_ptr<RunDatabase> m_database;
    // Set when the reader goes: asks still waiting are dropped.
    std::atomic<bool> m_closing{false};
};
