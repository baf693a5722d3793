// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"

#include <QDateTime>
#include <QMetaType>
#include <QVector>

// One state report of a machine as the run history keeps it: when it arrived
// (UTC, to the millisecond) and what the machine said. Temperatures are the
// machine's single-precision values widened to double, so that a data log
// written from the record matches one written live.
struct RecordedState
{
    QDateTime clockTime;
    quint32 runTime = 0;
    quint32 step = 0;
    quint32 cycle = 0;
    Status status = STOPPED;
    Error error = NO_ERROR;
    double blockTemp = 0.0;
    double lidTemp = 0.0;
    double probeTemp = 0.0;

    static RecordedState fromMessage(const PCRState &state, const QDateTime &clockTime);

    bool operator==(const RecordedState &other) const;
    bool operator!=(const RecordedState &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(RecordedState)
