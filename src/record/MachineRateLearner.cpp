// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/MachineRateLearner.h"

#include <cmath>

namespace {

bool steadyRunning(const RecordedState &state)
{
    // Only a running state without a fault counts as part of a ramp.
    return state.status == RUNNING && state.error == NO_ERROR;
}

bool sameStep(const RecordedState &a, const RecordedState &b)
{
    // Cycle is compared too, so the next cycle of the same step counts as entering a new step.
    return a.step == b.step && a.cycle == b.cycle;
}

// Whether the machine reported without a pause between these two states.
bool noGap(const RecordedState &earlier, const RecordedState &later)
{
    // Run time going back, or jumping by more than kMaxReportGapSeconds, breaks the ramp: 100 to
    // 105 is no gap, 100 to 106 is.
    if (later.runTime < earlier.runTime ||
        qint64(later.runTime) - qint64(earlier.runTime) > MachineRateLearner::kMaxReportGapSeconds)
        return false;
    // The clock check applies only when both clock times are valid.
    if (earlier.clockTime.isValid() && later.clockTime.isValid() &&
        earlier.clockTime.msecsTo(later.clockTime) > MachineRateLearner::kMaxReportGapSeconds * 1000)
        return false;
    return true;
}

// A step changed somewhere between two reports a second apart: halfway is
// the best guess of when. A machine that finished stopped its run time then.
double enteredAt(const RecordedState &before, const RecordedState &entered)
{
    // Example: the last report of the old step at 40 s and the first of the new one at 41 s put
    // the change at 40.5 s.
    return (double(before.runTime) + double(entered.runTime)) / 2.0;
}

double leftAt(const RecordedState &last, const RecordedState &left)
{
    constexpr double kHalfASecond = 0.5;
    // A finished machine stops its run time when the step ends, so the end is taken half a second
    // after the run time it reports.
    if (left.status == FINISHED)
        return double(left.runTime) + kHalfASecond;
    return (double(last.runTime) + double(left.runTime)) / 2.0;
}

std::optional<MachineRateLearner::Ramp> lidRamp(const TavroProgram &program, const QVector<RecordedState> &states)
{
    // Only a run that starts by warming its lid shows the warm-up whole.
    if (states.isEmpty() || states.first().status != START_UP || states.first().error != NO_ERROR ||
        states.first().runTime > MachineRateLearner::kMaxReportGapSeconds)
        return std::nullopt;
    for (int i = 1; i < states.size(); ++i) {
        const RecordedState &state = states.at(i);
        // A gap or a fault anywhere in the warm-up discards the whole lid ramp.
        if (!noGap(states.at(i - 1), state) || state.error != NO_ERROR)
            return std::nullopt;
        if (state.status == START_UP)
            continue;
        if (state.status != RUNNING)
            return std::nullopt;
        // The size of the lid ramp runs from the first state's lid temperature to the program's
        // lid target; the negated comparison also rejects NaN.
        const double degrees = double(program.lidtemp()) - states.first().lidTemp;
        if (!(degrees >= MachineRateLearner::kMinRampDegrees))
            return std::nullopt;
        // Example: starting at 0 s with the lid at 25 °C and a target of 105 °C, a last START_UP
        // report at 60 s and the first RUNNING at 61 s give 80 degrees in 60.5 seconds.
        const double ready = (double(states.at(i - 1).runTime) + double(state.runTime)) / 2.0;
        return MachineRateLearner::Ramp{MachineRateLearner::Part::LidHeating, degrees,
                                        ready - double(states.first().runTime)};
    }
    // A record that never left START_UP gives no lid ramp.
    return std::nullopt;
}

} // namespace

QVector<MachineRateLearner::Ramp> MachineRateLearner::ramps(const TavroProgram &program,
                                                            const QVector<RecordedState> &states)
{
    QVector<Ramp> found;
    if (const std::optional<Ramp> lid = lidRamp(program, states))
        found.append(*lid);

    // first indexes the state where a step may have been entered, with its predecessor at first -
    // 1.
    int first = 1;
    while (first < states.size()) {
        const RecordedState &before = states.at(first - 1);
        const RecordedState &entered = states.at(first);
        // The step must be seen entered: from another step, or from the lid's
        // warm-up at its start, while the block was held. How the last step
        // went does not matter: the block moves from where that left it.
        const bool enteredWhole = steadyRunning(entered) && noGap(before, entered) &&
                                  ((before.status == RUNNING && !sameStep(before, entered)) ||
                                   (before.status == START_UP && sameStep(before, entered)));
        if (!enteredWhole) {
            ++first;
            continue;
        }
        int last = first;
        bool steady = true;
        // All states of the entered step are gathered, and every one must be running without a
        // fault or gap for the ramp to count.
        while (last + 1 < states.size() && sameStep(states.at(last + 1), entered)) {
            ++last;
            steady = steady && steadyRunning(states.at(last)) && noGap(states.at(last - 1), states.at(last));
        }
        const int next = last + 1;
        // A record that ends inside the step never shows it left, and no later step can be seen
        // either.
        if (next >= states.size())
            break;
        const RecordedState &left = states.at(next);
        // ... and seen left, running on or finished.
        steady = steady && left.error == NO_ERROR && (left.status == RUNNING || left.status == FINISHED) &&
                 noGap(states.at(last), left);
        PCRState cursor;
        // Only the step is set on the cursor to look up the program step.
        cursor.set_step(entered.step);
        const PCRStep step = program.stepAt(cursor);
        // Only hold steps have a known hold time to subtract.
        if (steady && step.IsInitialized() && step.type() == HOLD) {
            // The ramp starts at the block temperature the previous step left, not at the step's
            // own start.
            const double degrees = double(step.target()) - before.blockTemp;
            // Example: reports at 100 s and 101 s place entry at 100.5 s, reports at 160 s and 161
            // s place leaving at 160.5 s, and with a 30 s hold the ramp took 30 s.
            const double seconds = leftAt(states.at(last), left) - enteredAt(before, entered) - double(step.time());
            // A negative time means the step was left before its hold could have run, so it is
            // dropped.
            if (std::fabs(degrees) >= kMinRampDegrees && seconds >= 0.0)
                found.append({degrees > 0.0 ? Part::BlockHeating : Part::BlockCooling, std::fabs(degrees), seconds});
        }
        // The state that left the step may itself be where the next step was entered.
        first = next;
    }
    return found;
}

std::optional<RampRates::Rate> MachineRateLearner::fit(const QVector<Ramp> &ramps, Part part)
{
    int count = 0;
    double sumDegrees = 0.0;
    double sumSeconds = 0.0;
    double least = 0.0;
    double most = 0.0;
    for (const Ramp &ramp : ramps) {
        if (ramp.part != part)
            continue;
        // least and most track the spread of sizes, which decides whether a line can be fitted.
        least = count == 0 ? ramp.degrees : qMin(least, ramp.degrees);
        most = count == 0 ? ramp.degrees : qMax(most, ramp.degrees);
        ++count;
        sumDegrees += ramp.degrees;
        sumSeconds += ramp.seconds;
    }
    if (count == 0)
        return std::nullopt;

    RampRates::Rate rate;
    const double meanDegrees = sumDegrees / count;
    const double meanSeconds = sumSeconds / count;
    double slope = 0.0;
    // The fit is a least-squares line seconds = settling + degrees × slope, with slope the seconds
    // per degree.
    if (most - least >= kMinSpreadDegrees) {
        double covariance = 0.0;
        double variance = 0.0;
        for (const Ramp &ramp : ramps) {
            if (ramp.part != part)
                continue;
            covariance += (ramp.degrees - meanDegrees) * (ramp.seconds - meanSeconds);
            variance += (ramp.degrees - meanDegrees) * (ramp.degrees - meanDegrees);
        }
        // The variance is positive here, because the sizes differ by at least kMinSpreadDegrees.
        slope = covariance / variance;
    }
    // Example: ramps of (20°, 14 s) and (40°, 24 s) give a mean of 30° and 19 s, a covariance of
    // 100, and a variance of 200. The slope is 0.5, so the rate is 2 °C/s and settling is 19 − 15
    // = 4 s.
    if (slope > 0.0) {
        rate.degreesPerSecond = 1.0 / slope;
        rate.settlingSeconds = meanSeconds - slope * meanDegrees;
    } else {
        // One size of ramp, or sizes whose times say nothing of a rate: the
        // mean rate over them, with the settling counted in.
        if (!(sumSeconds > 0.0))
            return std::nullopt;
        // Example: (20°, 10 s) and (22°, 12 s) spread only 2°, so the rate is 42 / 22 ≈ 1.91 °C/s
        // with no settling.
        rate.degreesPerSecond = sumDegrees / sumSeconds;
        rate.settlingSeconds = 0.0;
    }
    // The negated comparison also rejects NaN and infinity.
    if (!(rate.degreesPerSecond >= kSlowestRate && rate.degreesPerSecond <= kFastestRate))
        return std::nullopt;
    return rate;
}

LearnedRates MachineRateLearner::learn(const QVector<RecordedRun> &runs)
{
    LearnedRates learned;
    QVector<Ramp> all;
    // Runs are read newest first; every run read counts toward kRunsLearnedFrom, but runCount
    // counts only the runs that gave a ramp.
    for (int i = 0; i < runs.size() && i < kRunsLearnedFrom; ++i) {
        const QVector<Ramp> ofRun = ramps(runs.at(i).program, runs.at(i).states);
        if (ofRun.isEmpty())
            continue;
        all += ofRun;
        ++learned.runCount;
    }
    // The ramps of all runs read are pooled before each kind is fitted.
    learned.heating = fit(all, Part::BlockHeating);
    learned.cooling = fit(all, Part::BlockCooling);
    learned.lid = fit(all, Part::LidHeating);
    return learned;
}
