// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "record/RunOutcome.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

// The rules that cut a machine's stream of state reports into runs, as pure
// functions: whether a state begins a run, goes into the open one or ends it,
// and when an open run has been given up. The recorder holds the runs and the
// file; these functions hold the rules, so that they can be checked by tables.
namespace RunRules {

// A run whose machine has not been seen for this long was lost with it.
constexpr qint64 kAbandonedAfterSeconds = qint64{24} * 60 * 60;
// After an upload, states of the replaced run that were already on their way
// are passed over for at most this long.
constexpr qint64 kUploadSettleSeconds = 10;

// The statuses of a run in progress: a state with one of these can begin a run.
bool isActive(Status status);
// How a run ends with a state of this status; none for a run going on.
std::optional<RunOutcome> endingOutcome(Status status);

// What the rules know of a machine's open run.
struct OpenRun
{
    // The protocol as library text; empty when it is not known.
    QByteArray protocolText;
    quint32 lastRunTime = 0;
};

// One state report as it arrives.
struct Arrival
{
    Status status = STOPPED;
    quint32 runTime = 0;
    // The protocol the machine holds as library text; empty when not known.
    QByteArray protocolText;
};

enum class Continuity
{
    Continues,
    RunTimeWentBack,
    OtherProtocol,
};

// Whether a state continues the open run, judged by the machine's own reports
// alone: the same machine (the caller asks for its open run), the same protocol
// (where both are known) and a run time that has not gone back. The computer's
// clock takes no part: a machine whose run time runs faster than it (a simulated
// machine above real time), a clock set back, or a run that went on unseen while
// the program was closed or the machine unplugged all continue the run.
//
// What this cannot tell: a machine's reports carry no run number, so a new run
// of the same protocol, started while the program was not watching and already
// past the run time of the old one when it is next seen, looks like the old run
// going on and is kept as part of it.
Continuity continuity(const OpenRun &run, const Arrival &arrival);

// What one state does to a machine's runs.
struct Decision
{
    // The open run ends before this state, which is not part of it.
    std::optional<RunOutcome> closeOpenRunAs;
    bool appendToOpenRun = false;
    // The state is the first of a new run.
    bool beginRun = false;
    // The run the state went into ends with it.
    std::optional<RunOutcome> endAfterState;

    bool operator==(const Decision &other) const;
};

// The decision for a state, given the machine's open run (null for none).
Decision decide(const OpenRun *openRun, const Arrival &arrival);

// Whether an open run whose last state came at `lastClockTime` has been given up by `now`.
bool isAbandoned(const QDateTime &lastClockTime, const QDateTime &now);
// Whether a state that arrives after an upload, before the new run has begun,
// still belongs to the run that the upload replaced: its run time carries on
// from where that run was. A state with a lower run time is the new run's.
bool isLeftOverFromReplacedRun(quint32 runTimeBeforeUpload, quint32 runTime);

} // namespace RunRules
