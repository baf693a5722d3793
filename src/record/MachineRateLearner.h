// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/RampRates.h"
#include "protocol/TavroProgram.h"
#include "record/LearnedRates.h"
#include "record/RecordedState.h"

#include <QVector>

#include <optional>

// Learns how fast a machine heats and cools its block and heats its lid from
// the states its completed runs left in the run history, as pure functions.
//
// A block ramp is one hold step, seen from the state where the machine entered
// it (from the previous step, or as the lid finished warming) to the state
// where it went on: the step took that long, less its hold time. A step
// changed halfway between the reports before and after, as best known. A lid ramp is
// the lid's warm-up at the start of a run, from the run's first state to its
// first RUNNING state. Only whole ramps of at least kMinRampDegrees count, seen
// running without a fault, a pause or a gap in the reports (the machine
// unplugged) anywhere in them. Each kind of ramp then gives a rate and a
// settling time, the line through its ramps' sizes and times.
class MachineRateLearner
{
public:
    static constexpr double kMinRampDegrees = 10.0;
    // How many of a machine's newest completed runs it is learned from, so that
    // the rates follow an ageing machine.
    static constexpr int kRunsLearnedFrom = 5;
    // Reports further apart than this in run or clock time leave a gap.
    static constexpr qint64 kMaxReportGapSeconds = 5;
    // Ramps of sizes at least this far apart tell a settling time from a rate;
    // ramps all of about one size give a rate alone.
    static constexpr double kMinSpreadDegrees = 5.0;
    // Rates outside these bounds (°C per second) come of a damaged record.
    static constexpr double kSlowestRate = 0.01;
    static constexpr double kFastestRate = 100.0;

    enum class Part
    {
        BlockHeating,
        BlockCooling,
        LidHeating,
    };
    struct Ramp
    {
        Part part = Part::BlockHeating;
        double degrees = 0.0;
        double seconds = 0.0;
        bool operator==(const Ramp &other) const
        {
            return part == other.part && degrees == other.degrees && seconds == other.seconds;
        }
    };
    struct RecordedRun
    {
        TavroProgram program;
        QVector<RecordedState> states;
    };

    // The whole ramps of one run of this protocol, in the order they ended.
    static QVector<Ramp> ramps(const TavroProgram &program, const QVector<RecordedState> &states);
    // The rate of one kind of ramp; nothing when none of that kind was seen.
    static std::optional<RampRates::Rate> fit(const QVector<Ramp> &ramps, Part part);
    // What the runs teach, newest first; at most kRunsLearnedFrom are read.
    static LearnedRates learn(const QVector<RecordedRun> &runs);
};
