// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "library/PcrMessages.h"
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
// A machine followed without a break reports about every second; after a
// silence this long (unplugged, the program closed) it may have run on unseen,
// and its next state must agree with the wall clock to continue the run.
constexpr qint64 kFollowingGapSeconds = 30;
// How far the machine's run time may move ahead of the wall clock across such a
// silence: report periods, polling and clocks that do not tick together.
constexpr qint64 kClockSlackSeconds = 60;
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
    // When its last state arrived (UTC); invalid when it has none yet.
    QDateTime lastClockTime;
    // Whether this program has had the run's states without a break (see
    // kFollowingGapSeconds) up to now.
    bool following = false;
};

// One state report as it arrives.
struct Arrival
{
    Status status = STOPPED;
    quint32 runTime = 0;
    QDateTime clockTime;
    // The protocol the machine holds as library text; empty when not known.
    QByteArray protocolText;
};

enum class Continuity
{
    Continues,
    RunTimeWentBack,
    OtherProtocol,
    // More run time passed on the machine than on the wall clock since the run's
    // last state: this is some other run.
    RanTooFar,
};

// Whether a state continues the open run: the same protocol (where both are
// known), a run time that does not go back and, after a silence, no more run
// time than wall-clock time since the last state. A machine that paused or lost
// power while unseen gained less, which is fine.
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

// Whether the program has followed a run up to `now`, its last state having come at `lastSeen`.
bool isFollowing(const QDateTime &lastSeen, const QDateTime &now);
// Whether an open run whose last state came at `lastClockTime` has been given up by `now`.
bool isAbandoned(const QDateTime &lastClockTime, const QDateTime &now);
// Whether a state that arrives after an upload, before the new run has begun,
// still belongs to the run that the upload replaced: its run time carries on
// from where that run was. A state with a lower run time is the new run's.
bool isLeftOverFromReplacedRun(quint32 runTimeBeforeUpload, quint32 runTime);

} // namespace RunRules
