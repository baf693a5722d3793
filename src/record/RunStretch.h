// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "record/RecordedState.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// A stretch of a run that did not go as its protocol meant: a fault the machine
// reported, a loss of its power, or a time in which none of its states arrived
// (the machine unplugged, or Cyclora not running). Worked out from the run's
// states alone: their error, and how far apart their run times lie.
struct RunStretch
{
    enum class Kind
    {
        Fault,
        PowerLoss,
        Unseen,
    };

    Kind kind = Kind::Fault;
    // The fault reported: NO_POWER for a power loss, NO_ERROR for an unseen stretch.
    Error error = NO_ERROR;
    // Where it lies on the run's time axis, in seconds of run time. The machine
    // holds its run time while the power is off, so a power loss spans little or none.
    quint32 fromRunTime = 0;
    quint32 toRunTime = 0;
    // When it began and ended by the clock (UTC); for a power loss, from the
    // first state without power to the first with it again.
    QDateTime from;
    QDateTime to;

    qint64 clockSeconds() const;
    bool operator==(const RunStretch &other) const;
    bool operator!=(const RunStretch &other) const { return !(*this == other); }
};

namespace RunStretches {

// Two consecutive states of a run further apart than this in run time had
// states missing between them: the machine went on unseen.
constexpr quint32 kGapSeconds = 5;

inline bool isGap(double previousRunTime, double runTime)
{
    return runTime - previousRunTime > double(kGapSeconds);
}

// Consecutive states of a run with the same error and no gap between them: a
// run's states in a few such passages are all that the stretches need, and
// what the run history's query hands over without reading every state out.
struct Passage
{
    Error error = NO_ERROR;
    // Whether a gap lies between this passage and the one before.
    bool afterGap = false;
    quint32 firstRunTime = 0;
    quint32 lastRunTime = 0;
    QDateTime first;
    QDateTime last;
};

// The passages of these states, oldest first.
QVector<Passage> passagesOf(const QVector<RecordedState> &states);
// The stretches of a run in these passages, in run-time order.
QVector<RunStretch> fromPassages(const QVector<Passage> &passages);
QVector<RunStretch> fromStates(const QVector<RecordedState> &states);

// The fault's name in the user's language: "Lid heater error", ...
QString faultName(Error error);
// A length of clock time as the user reads it: "3 min 20 s".
QString lengthText(qint64 seconds);
// One line for a stretch, in the user's language.
QString describe(const RunStretch &stretch);
// What a run went through, a line for each stretch (at most kDescribedStretches
// of them, then how many more); empty for a run that had none.
QString summary(const QVector<RunStretch> &stretches);
constexpr int kDescribedStretches = 8;

} // namespace RunStretches

Q_DECLARE_METATYPE(QVector<RunStretch>)
