// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "record/RecordedState.h"

#include <QString>
#include <QTimeZone>
#include <QVector>

#include <functional>

class QIODevice;

// Writes a run's data log from its record, in the format of Save Data: a header
// line naming five columns, then one row per state with the clock time, the run
// time and the block, lid and probe temperatures, each with six decimals,
// separated by commas, every line ending in CRLF.
//
// The clock column counts seconds from the start (local midnight) of the day
// the run's first state came, so that a run going past midnight goes on
// counting instead of starting again at 0; on the first day it is the local
// time of day, as the live page writes it. On a day the clocks change it counts
// the seconds that really passed.
class DataLogWriter
{
public:
    static const char kHeader[];

    // One row of the log: the clock time and the run time in seconds, the
    // block, lid and probe temperatures in degrees Celsius.
    struct Row
    {
        double clockTime;
        double runTime;
        double blockTemp;
        double lidTemp;
        double probeTemp;
    };
    // The header, then `count` rows as `rowAt` gives them. False when the
    // device refused a write.
    static bool writeRows(QIODevice &device, int count, const std::function<Row(int)> &rowAt);

    // False when the device refused a write.
    static bool write(QIODevice &device, const QVector<RecordedState> &states,
                      const QTimeZone &zone = QTimeZone::systemTimeZone());
    // Replaces the file as a whole: the log goes to a temporary file beside it
    // that takes its place only once written, so that a failed write leaves an
    // existing file as it was. False on failure, with the reason in errorString.
    static bool save(const QString &fileName, const QVector<RecordedState> &states, QString *errorString = nullptr,
                     const QTimeZone &zone = QTimeZone::systemTimeZone());

    // The clock column of a state of a run whose first state came at `firstClockTime`.
    static double clockSeconds(const QDateTime &firstClockTime, const QDateTime &clockTime, const QTimeZone &zone);
};
