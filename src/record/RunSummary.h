// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "record/RunOutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// One run as the run history lists it: who ran what, when, how it ended, and
// enough about its states to show its length and a small picture of its block
// curve without reading them. Times are UTC.
struct RunSummary
{
    qint64 id = 0;
    // The run's UUID, given when it begins: its name beyond this PC.
    QString uuid;
    QString machineSerial;
    QString machineName;
    QString protocolName;
    QDateTime startedAt;
    // Invalid while the run is open.
    QDateTime endedAt;
    RunOutcome outcome = RunOutcome::Running;
    // The machine's run time and the clock time of the run's last state.
    quint32 lastRunTime = 0;
    QDateTime lastClockTime;
    // The run's whole length in seconds as estimated when it began running;
    // -1 while not estimated.
    qint64 estimatedSeconds = -1;
    qint64 stateCount = 0;
    // The block curve in a few points, oldest first; empty until the run has ended.
    QVector<float> preview;
};
