// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RemainingEstimate.h"

#include <QtTest>

// The remaining time corrected by what a run's moves actually took.
class RemainingEstimateTest : public QObject
{
    Q_OBJECT

private slots:
    void correctsFromTheMovesTaken_data();
    void correctsFromTheMovesTaken();
    void aRunGoingBackStartsAfresh();
};

namespace {

PCRState stateAt(quint32 step, quint32 cycle, quint32 runTime, float block, Status status = RUNNING)
{
    PCRState state;
    state.set_step(step);
    state.set_cycle(cycle);
    state.set_timeinsec(runTime);
    state.set_steptimeinsec(0);
    state.set_blocktemp(block);
    state.set_lidtemp(105.0f);
    state.set_probetemp(block);
    state.set_powervoltage(12.0f);
    state.set_status(status);
    state.set_error(NO_ERROR);
    return state;
}

RampRates blockAt(double degreesPerSecond)
{
    RampRates rates;
    rates.heating.degreesPerSecond = degreesPerSecond;
    rates.cooling.degreesPerSecond = degreesPerSecond;
    return rates;
}

} // namespace

void RemainingEstimateTest::correctsFromTheMovesTaken_data()
{
    QTest::addColumn<double>("trueRate");
    QTest::addRow("a machine half as fast as assumed") << 0.75;
    QTest::addRow("a machine twice as fast") << 3.0;
    QTest::addRow("a machine as assumed") << 1.5;
}

// The default protocol from 25 °C, estimated at the default rates on a machine
// that moves its block at another: once the run has heated to 94 °C, held
// 120 s and 30 s, cooled to 60 °C and held 30 s, the moves left are corrected by the
// moves' own pace.
void RemainingEstimateTest::correctsFromTheMovesTaken()
{
    QFETCH(double, trueRate);
    const TavroProgram program = TavroProgram::defaultProgram();
    RemainingEstimate estimate;
    QVERIFY(!estimate.hasStart());
    const qint64 atStart = estimate.update(program, stateAt(1, 1, 5, 25.0f), RampRates());
    QVERIFY(estimate.startedNow());
    QCOMPARE(atStart, program.remainingMilliseconds(stateAt(1, 1, 5, 25.0f)));
    QCOMPARE(estimate.estimatedLengthSeconds(), 5 + atStart / 1000);

    const quint32 runTime = 5 + quint32(std::lround((69.0 + 34.0) / trueRate)) + 120 + 30 + 30;
    const PCRState later = stateAt(4, 1, runTime, 60.0f);
    const qint64 corrected = estimate.update(program, later, RampRates());
    QVERIFY(!estimate.startedNow());
    const qint64 actual = program.remainingMilliseconds(later, blockAt(trueRate));
    QVERIFY2(qAbs(corrected - actual) <= actual / 200,
             qPrintable(QStringLiteral("corrected %1 ms, actually %2 ms").arg(corrected).arg(actual)));

    // Paused, nothing is corrected further; a state outside the run forgets the start.
    QCOMPARE(estimate.update(program, stateAt(4, 1, runTime, 60.0f, PAUSED), RampRates()), corrected);
    estimate.update(program, stateAt(8, 31, runTime + 4000, 20.0f, FINISHED), RampRates());
    QVERIFY(!estimate.hasStart());
}

void RemainingEstimateTest::aRunGoingBackStartsAfresh()
{
    const TavroProgram program = TavroProgram::defaultProgram();
    RemainingEstimate estimate;
    // Not started while the lid warms.
    estimate.update(program, stateAt(1, 1, 3, 25.0f, START_UP), RampRates());
    QVERIFY(!estimate.hasStart());
    QCOMPARE(estimate.estimatedLengthSeconds(), qint64(-1));
    estimate.update(program, stateAt(1, 1, 100, 25.0f), RampRates());
    QVERIFY(estimate.startedNow());
    // Too little moved yet to correct anything: the estimate as it stands.
    const PCRState early = stateAt(1, 1, 110, 30.0f);
    QCOMPARE(estimate.update(program, early, RampRates()), program.remainingMilliseconds(early));
    // The machine began another run without a state between.
    estimate.update(program, stateAt(1, 1, 2, 25.0f), RampRates());
    QVERIFY(estimate.startedNow());
    QCOMPARE(estimate.estimatedLengthSeconds(), 2 + program.remainingMilliseconds(stateAt(1, 1, 2, 25.0f)) / 1000);
}

QTEST_GUILESS_MAIN(RemainingEstimateTest)
#include "RemainingEstimateTest.moc"
