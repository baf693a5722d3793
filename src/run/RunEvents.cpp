// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RunEvents.h"

#include "run/RunStatus.h"

#include <QCoreApplication>

namespace RunEvents {

namespace {

// The sentence for a fault, shared by detail() for fault events and by faultExplanation().
// NO_ERROR and any value not listed fall through to a general sentence that carries the fault's
// number. afterState() makes fault events only for a fault other than NO_ERROR, and
// faultExplanation() checks for it first.
QString faultDetail(Error fault)
{
    switch (fault) {
    case NO_POWER:
        return QCoreApplication::translate("RunEvents", "The machine has lost power; the run is halted.");
    case LOW_BLOCK_TEMPERATURE:
        return QCoreApplication::translate("RunEvents", "Block temperature error: the block is too cold.");
    case LOW_LID_TEMPERATURE:
        return QCoreApplication::translate("RunEvents", "Lid temperature error: the lid is too cold.");
    case SLOW_BLOCK_HEATER:
        return QCoreApplication::translate("RunEvents", "Block heater error: the block heats too slowly.");
    case SLOW_LID_HEATER:
        return QCoreApplication::translate("RunEvents", "Lid heater error: the lid heats too slowly.");
    case HIGH_BLOCK_TEMPERATURE:
        return QCoreApplication::translate("RunEvents", "Block temperature error: the block is too hot.");
    case HIGH_LID_TEMPERATURE:
        return QCoreApplication::translate("RunEvents", "Lid temperature error: the lid is too hot.");
    case NO_ERROR:
        break;
    }
    return QCoreApplication::translate("RunEvents", "The machine reports fault %1.").arg(static_cast<int>(fault));
}

} // namespace

bool isRunInProgress(Status status)
{
    return status == RUNNING || status == PAUSED || status == START_UP;
}

Outcome afterState(const Memory &memory, Status status, Error fault)
{
    Outcome outcome;
    // Both checks are needed. Without stateSeen, a machine first heard of already FINISHED would
    // be told. Without the status check, every repeated FINISHED report would be told. Reports
    // RUNNING, FINISHED, FINISHED give one RunComplete, at the second report.
    const bool finishedNow = status == FINISHED && memory.stateSeen && memory.status != FINISHED;
    if (finishedNow)
        outcome.events.append({Kind::RunComplete, NO_ERROR});
    // On the first report any fault is told. After that, a fault is told only when it differs from
    // the last report's fault. So faults A, A, NO_ERROR, A are told at the first and fourth
    // reports.
    const bool faultNew = fault != NO_ERROR && (!memory.stateSeen || fault != memory.fault);
    if (faultNew)
        outcome.events.append({Kind::Fault, fault});
    // The memory is rebuilt from this report alone. Setting attached again lets a later unplug be
    // told.
    outcome.memory.stateSeen = true;
    outcome.memory.status = status;
    outcome.memory.fault = fault;
    outcome.memory.attached = true;
    return outcome;
}

Outcome afterUnplug(const Memory &memory)
{
    Outcome outcome;
    // The last status and fault are kept across the unplug, so the next report compares against
    // them. Only attached changes.
    outcome.memory = memory;
    outcome.memory.attached = false;
    // Example: RUNNING, then unplug, tells Unplugged. A second unplug with no report between finds
    // attached false and tells nothing. An unplug before any report also tells nothing.
    if (memory.stateSeen && memory.attached && isRunInProgress(memory.status))
        outcome.events.append({Kind::Unplugged, NO_ERROR});
    return outcome;
}

QString title(const Event &event)
{
    switch (event.kind) {
    case Kind::RunComplete:
        return QCoreApplication::translate("RunEvents", "Run complete");
    case Kind::Fault:
        // A power loss gets its own heading. Every other fault shares one heading, and detail()
        // tells them apart.
        return event.fault == NO_POWER ? QCoreApplication::translate("RunEvents", "Power lost")
                                       : QCoreApplication::translate("RunEvents", "Machine fault");
    case Kind::Unplugged:
        return QCoreApplication::translate("RunEvents", "Machine unplugged");
    }
    return QString();
}

QString detail(const Event &event)
{
    switch (event.kind) {
    case Kind::RunComplete:
        return QCoreApplication::translate("RunEvents", "The run has finished.");
    case Kind::Fault:
        return faultDetail(event.fault);
    case Kind::Unplugged:
        return QCoreApplication::translate("RunEvents", "The machine was unplugged during a run.");
    }
    return QString();
}

QString faultAdvice(Error fault)
{
    // NO_POWER and LOW_LID_TEMPERATURE have advice of their own. The other listed faults, and any
    // value not listed, break out to the general restart sentence below. Only NO_ERROR gives an
    // empty string.
    switch (fault) {
    case NO_POWER:
        return QCoreApplication::translate(
            "RunEvents", "Check the machine's power supply; the run goes on when the power comes back.");
    case LOW_LID_TEMPERATURE:
        return QCoreApplication::translate(
            "RunEvents", "The run must be started again; if the error comes back, have the machine repaired.");
    case LOW_BLOCK_TEMPERATURE:
    case SLOW_BLOCK_HEATER:
    case SLOW_LID_HEATER:
    case HIGH_BLOCK_TEMPERATURE:
    case HIGH_LID_TEMPERATURE:
        break;
    case NO_ERROR:
        return QString();
    }
    return QCoreApplication::translate("RunEvents", "The run must be started again.");
}

QString faultExplanation(Error fault)
{
    if (fault == NO_ERROR)
        return QString();
    // Example: SLOW_LID_HEATER gives the heater sentence, a space, then "The run must be started
    // again."
    return faultDetail(fault) + QLatin1Char(' ') + faultAdvice(fault);
}

QString powerBackTitle()
{
    return QCoreApplication::translate("RunEvents", "Power back");
}

QString powerBackDetail(quint64 offSeconds, bool runResumed)
{
    // The off time is formatted by RunStatus::durationText as hours, minutes and seconds.
    const QString length = RunStatus::durationText(offSeconds);
    return runResumed ? QCoreApplication::translate("RunEvents",
                                                    "The power was off for %1; the run has resumed where it stopped.")
                            .arg(length)
                      : QCoreApplication::translate("RunEvents", "The power was off for %1.").arg(length);
}

bool noticeNeeded(bool windowActive, bool pageShown, bool pageBroughtForward)
{
    // A notice is skipped only when all three hold: the window is active, it shows the page, and
    // the page was not brought forward by the run. So (true, true, false) gives false, and (true,
    // true, true) gives true.
    return !windowActive || !pageShown || pageBroughtForward;
}

} // namespace RunEvents
