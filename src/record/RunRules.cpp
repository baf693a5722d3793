// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunRules.h"

namespace RunRules {

bool isActive(Status status)
{
    return status == RUNNING || status == PAUSED || status == START_UP;
}

std::optional<RunOutcome> endingOutcome(Status status)
{
    switch (status) {
    case FINISHED:
        return RunOutcome::Complete;
    case STOPPED:
        return RunOutcome::Stopped;
    case RESET:
        return RunOutcome::Reset;
    default:
        return std::nullopt;
    }
}

Continuity continuity(const OpenRun &run, const Arrival &arrival)
{
    if (arrival.runTime < run.lastRunTime)
        return Continuity::RunTimeWentBack;
    if (!run.protocolText.isEmpty() && !arrival.protocolText.isEmpty() && run.protocolText != arrival.protocolText)
        return Continuity::OtherProtocol;
    return Continuity::Continues;
}

Decision decide(const OpenRun *openRun, const Arrival &arrival)
{
    Decision decision;
    if (openRun) {
        const Continuity found = continuity(*openRun, arrival);
        if (found == Continuity::Continues) {
            decision.appendToOpenRun = true;
            decision.endAfterState = endingOutcome(arrival.status);
            return decision;
        }
        // A reset puts the machine's run time back to the start: the run ended
        // by the reset, which is not a state of it. Anything else that breaks
        // the run means the machine went on without this program seeing the end.
        decision.closeOpenRunAs = found == Continuity::RunTimeWentBack && arrival.status == RESET
                                      ? RunOutcome::Reset
                                      : RunOutcome::Interrupted;
    }
    decision.beginRun = isActive(arrival.status);
    return decision;
}

bool Decision::operator==(const Decision &other) const
{
    return closeOpenRunAs == other.closeOpenRunAs && appendToOpenRun == other.appendToOpenRun &&
           beginRun == other.beginRun && endAfterState == other.endAfterState;
}

bool isAbandoned(const QDateTime &lastClockTime, const QDateTime &now)
{
    return lastClockTime.isValid() && lastClockTime.secsTo(now) > kAbandonedAfterSeconds;
}

bool isLeftOverFromReplacedRun(quint32 runTimeBeforeUpload, quint32 runTime)
{
    return runTimeBeforeUpload > 0 && runTime >= runTimeBeforeUpload;
}

} // namespace RunRules
