// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabRetention.h"

#include "labservice/LabServiceLogging.h"

LabRetention::LabRetention(LabStore *store, int keepDays, Clock clock, QObject *parent)
    : QObject(parent), m_store(store), m_keepDays(keepDays), m_clock(std::move(clock))
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LabRetention::prune);
}

void LabRetention::start()
{
    // Pruning before the timer starts removes old runs at once instead of a day later.
    prune();
    m_timer.start();
}

qint64 LabRetention::prune()
{
    // With keepDays 30, the cutoff is 30 days before the clock's time, in UTC.
    const QDateTime cutoff = m_clock().toUTC().addDays(-m_keepDays);
    const qint64 deleted = m_store->deleteRunsEndedBefore(cutoff);
    // Nothing is logged for 0 or for -1.
    if (deleted > 0)
        qCInfo(lcLabService).noquote()
            << QStringLiteral("Deleted %1 runs that ended more than %2 days ago").arg(deleted).arg(m_keepDays);
    return deleted;
}
