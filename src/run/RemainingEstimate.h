// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "protocol/RampRates.h"
#include "protocol/TavroProgram.h"

// The remaining time of one machine's run as its page shows it: the protocol's
// estimate at the machine's rates, corrected as the run goes on.
//
// The machine counts every hold exactly; only its moves (block ramps, the lid's
// warm-up) take more or less time than estimated. From the run's first RUNNING
// state on, the moves the run has made are weighed by the time they actually
// took (the run time passed less the holds done) against the time estimated
// for them then, and the moves left are scaled alike.
class RemainingEstimate
{
public:
    // The moves done must have been estimated at least this long before their
    // time is trusted to correct the rest.
    static constexpr qint64 kMinMovingForCorrectionMs = 30000;
    // The correction never makes the moves left more than this many times
    // longer or shorter than estimated.
    static constexpr double kMaxCorrection = 4.0;

    // The estimate for this state, in milliseconds (negative when the machine
    // holds its last step overtime). A state that is no longer of the run
    // (the run over, or its run time gone back) forgets the run's start.
    qint64 update(const TavroProgram &program, const PCRState &state, const RampRates &rates);
    // Forgets the run's start: the next RUNNING state starts a run afresh.
    void restart() { m_started = false; }

    // Whether the run's start is known, and whether the last update was it.
    bool hasStart() const { return m_started; }
    bool startedNow() const { return m_startedNow; }
    // The run's whole length as estimated at its start, in seconds: the run
    // time by then plus the time estimated left.
    qint64 estimatedLengthSeconds() const;

private:
    bool m_started = false;
    bool m_startedNow = false;
    quint32 m_startRunTime = 0;
    quint32 m_lastRunTime = 0;
    TavroProgram::Remaining m_atStart;
};
