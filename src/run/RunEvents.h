// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"

#include <QString>
#include <QVector>

// When a machine needs its user: the rule that turns a machine's successive
// state reports, and its unplugging, into the happenings worth telling someone
// who is not looking at its page. A machine repeats its state every report, so
// the rule remembers what it last saw and tells only what is new: a run that
// reaches its end, a fault that appears, a run cut off by the cable.
namespace RunEvents {

enum class Kind
{
    RunComplete,
    Fault,
    Unplugged,
};

struct Event
{
    Kind kind = Kind::RunComplete;
    // The machine's fault, for Kind::Fault only.
    Error fault = NO_ERROR;

    bool operator==(const Event &other) const { return kind == other.kind && fault == other.fault; }
};

// What the rule keeps of one machine between two observations.
struct Memory
{
    bool stateSeen = false;
    Status status = STOPPED;
    Error fault = NO_ERROR;
    // False from an unplug until the next state report: a second unplug with no
    // report between tells nothing new about a run.
    bool attached = true;
};

struct Outcome
{
    Memory memory;
    QVector<Event> events;
};

// Whether a machine in this status is in the middle of a run: running, paused,
// or warming its lid to start or resume.
bool isRunInProgress(Status status);

// One state report. A run is complete when the machine turns to FINISHED; one
// already finished when the program first hears of the machine ended before
// anyone was watching, and is not told. A fault is told when it appears, also in
// the first report, and again only after it cleared or gave way to another.
Outcome afterState(const Memory &memory, Status status, Error fault);
// The machine was unplugged (its connection's read failed). Told when the last
// report showed a run in progress.
Outcome afterUnplug(const Memory &memory);

// A short heading for the event, and a sentence that says what happened.
QString title(const Event &event);
QString detail(const Event &event);

// What a fault asks of the user, as a sentence of its own.
QString faultAdvice(Error fault);
// What is wrong and what to do about it, for a machine's tab; empty for no fault.
QString faultExplanation(Error fault);

// The end of a power loss, told apart from the loss itself: the samples sat
// unheated for that long, which the user must weigh before trusting the run.
QString powerBackTitle();
QString powerBackDetail(quint64 offSeconds, bool runResumed);

// Whether a happening on a machine needs a notice: unless the user was shown it
// on the machine's page, that is unless the window is active and shows the page,
// and the page is there by the user's choice rather than brought forward by the
// run (a run's end switches to its page on its own).
bool noticeNeeded(bool windowActive, bool pageShown, bool pageBroughtForward);

} // namespace RunEvents
