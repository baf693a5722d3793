// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "labservice/LabStore.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// Deletes the runs that ended more than so many days ago, with their states:
// once at start, then once a day.
class LabRetention : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 24 * 3600 * 1000;

    using Clock = std::function<QDateTime()>;

    // The store is the caller's and outlives this object; the clock tells the time now (UTC).
    LabRetention(LabStore *store, int keepDays, Clock clock = &QDateTime::currentDateTimeUtc,
                 QObject *parent = nullptr);

    // Prunes now, and again every kIntervalMs.
    void start();
    // The runs deleted, or -1 when the database refused.
    qint64 prune();

private:
    LabStore *m_store;
    int m_keepDays;
    Clock m_clock;
    QTimer m_timer;
};
