// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunStretch.h"

#include "record/RunHistoryModel.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Used by lengthText to split seconds into hours, minutes and seconds.
constexpr qint64 kSecondsPerMinute = 60;
constexpr qint64 kSecondsPerHour = 3600;

// Run times in the lines are written by the run history model's duration text, so both show them
// alike.
QString runTimeText(quint32 seconds)
{
    return RunHistoryModel::durationText(seconds);
}

} // namespace

qint64 RunStretch::clockSeconds() const
{
    // Either end invalid gives 0; otherwise 1499 ms rounds to 1 s and 1500 ms to 2 s.
    if (!from.isValid() || !to.isValid())
        return 0;
    // Rounded to the nearest second: states arrive about a second apart.
    return (from.msecsTo(to) + 500) / 1000;
}

bool RunStretch::operator==(const RunStretch &other) const
{
    // Clock times count too, so stretches at equal run times but different clock times differ.
    return kind == other.kind && error == other.error && fromRunTime == other.fromRunTime &&
           toRunTime == other.toRunTime && from == other.from && to == other.to;
}

namespace RunStretches {

QVector<Passage> passagesOf(const QVector<RecordedState> &states)
{
    // Each state either extends the last passage or opens a new one starting at it.
    QVector<Passage> passages;
    for (int i = 0; i < states.size(); ++i) {
        const RecordedState &state = states.at(i);
        // The first state is never after a gap; for run times 11 then 20, 9 s exceeds kGapSeconds,
        // so a gap.
        const bool gap = i > 0 && isGap(states.at(i - 1).runTime, state.runTime);
        // A gap opens a new passage even if the error is unchanged, and the new passage's afterGap
        // records it.
        if (passages.isEmpty() || gap || passages.last().error != state.error)
            passages.append(Passage{state.error, gap, state.runTime, state.runTime, state.clockTime, state.clockTime});
        passages.last().lastRunTime = state.runTime;
        passages.last().last = state.clockTime;
    }
    return passages;
}

QVector<RunStretch> fromPassages(const QVector<Passage> &passages)
{
    QVector<RunStretch> stretches;
    for (int i = 0; i < passages.size(); ++i) {
        const Passage &passage = passages.at(i);
        // The unseen stretch goes before this passage's own fault, keeping run-time order; it
        // spans from the last state before the gap to the first after it.
        if (passage.afterGap && i > 0) {
            const Passage &before = passages.at(i - 1);
            stretches.append(RunStretch{RunStretch::Kind::Unseen, NO_ERROR, before.lastRunTime, passage.firstRunTime,
                                        before.last, passage.first});
        }
        // Passages without error yield only the unseen stretch above.
        if (passage.error == NO_ERROR)
            continue;
        // A fault lasts until the first state without it; a gap after it, or
        // the run's end, leaves only its last state known.
        const bool followed = i + 1 < passages.size() && !passages.at(i + 1).afterGap;
        // For a fault passage at run times 100 to 104 followed directly by one at 105, the stretch
        // is 100 to 105; if a gap follows, it is 100 to 104.
        const Passage *next = followed ? &passages.at(i + 1) : nullptr;
        stretches.append(RunStretch{passage.error == NO_POWER ? RunStretch::Kind::PowerLoss : RunStretch::Kind::Fault,
                                    passage.error, passage.firstRunTime,
                                    next ? next->firstRunTime : passage.lastRunTime, passage.first,
                                    next ? next->first : passage.last});
    }
    return stretches;
}

QVector<RunStretch> fromStates(const QVector<RecordedState> &states)
{
    return fromPassages(passagesOf(states));
}

QString faultName(Error error)
{
    // NO_ERROR and any value not listed fall through to the numbered name below.
    switch (error) {
    case LOW_BLOCK_TEMPERATURE:
        return QCoreApplication::translate("RunStretch", "Low block temperature error");
    case LOW_LID_TEMPERATURE:
        return QCoreApplication::translate("RunStretch", "Low lid temperature error");
    case SLOW_BLOCK_HEATER:
        return QCoreApplication::translate("RunStretch", "Block heater error");
    case SLOW_LID_HEATER:
        return QCoreApplication::translate("RunStretch", "Lid heater error");
    case NO_POWER:
        return QCoreApplication::translate("RunStretch", "Power lost");
    case HIGH_BLOCK_TEMPERATURE:
        return QCoreApplication::translate("RunStretch", "High block temperature error");
    case HIGH_LID_TEMPERATURE:
        return QCoreApplication::translate("RunStretch", "High lid temperature error");
    case NO_ERROR:
        break;
    }
    return QCoreApplication::translate("RunStretch", "Fault %1").arg(int(error));
}

QString lengthText(qint64 seconds)
{
    // Negative lengths show as 0 s.
    seconds = qMax<qint64>(0, seconds);
    // 3725 s gives "1 h 2 min": leftover seconds are dropped once an hour is reached.
    if (seconds >= kSecondsPerHour)
        return QCoreApplication::translate("RunStretch", "%1 h %2 min")
            .arg(seconds / kSecondsPerHour)
            .arg((seconds % kSecondsPerHour) / kSecondsPerMinute);
    // 200 s gives "3 min 20 s".
    if (seconds >= kSecondsPerMinute)
        return QCoreApplication::translate("RunStretch", "%1 min %2 s")
            .arg(seconds / kSecondsPerMinute)
            .arg(seconds % kSecondsPerMinute);
    return QCoreApplication::translate("RunStretch", "%1 s").arg(seconds);
}

QString describe(const RunStretch &stretch)
{
    // Fault breaks out to the general line after the switch; a power loss reports clock seconds
    // since run time stands still while the power is off.
    switch (stretch.kind) {
    case RunStretch::Kind::PowerLoss:
        return QCoreApplication::translate("RunStretch", "Power lost at run time %1, off for %2")
            .arg(runTimeText(stretch.fromRunTime), lengthText(stretch.clockSeconds()));
    case RunStretch::Kind::Unseen:
        return QCoreApplication::translate(
                   "RunStretch", "No state from run time %1 to %2 (machine unplugged or Cyclora not running for %3)")
            .arg(runTimeText(stretch.fromRunTime), runTimeText(stretch.toRunTime), lengthText(stretch.clockSeconds()));
    case RunStretch::Kind::Fault:
        break;
    }
    return QCoreApplication::translate("RunStretch", "%1 from run time %2 to %3")
        .arg(faultName(stretch.error), runTimeText(stretch.fromRunTime), runTimeText(stretch.toRunTime));
}

QString summary(const QVector<RunStretch> &stretches)
{
    // No stretches gives an empty string, not a heading alone.
    if (stretches.isEmpty())
        return QString();
    QStringList lines{QCoreApplication::translate("RunStretch", "This run went through:")};
    // With 11 stretches, 8 bullet lines are written and the line below adds "and 3 more".
    for (int i = 0; i < stretches.size() && i < kDescribedStretches; ++i)
        lines << QStringLiteral("\u2022 ") + describe(stretches.at(i));
    if (stretches.size() > kDescribedStretches)
        lines << QCoreApplication::translate("RunStretch", "and %1 more").arg(stretches.size() - kDescribedStretches);
    return lines.join(QLatin1Char('\n'));
}

} // namespace RunStretches
