// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/MachineRateLearner.h"

#include <QtTest>

using Ramp = MachineRateLearner::Ramp;
using Part = MachineRateLearner::Part;

// Registering these types lets the QTest data columns below hold them as cell values and lets
// QFETCH read them back out.
Q_DECLARE_METATYPE(QVector<RecordedState>)
Q_DECLARE_METATYPE(QVector<MachineRateLearner::Ramp>)
Q_DECLARE_METATYPE(QVector<MachineRateLearner::RecordedRun>)
Q_DECLARE_METATYPE(std::optional<RampRates::Rate>)

// Ramps found in recorded runs, and the rates learned from them.
class MachineRateLearnerTest : public QObject
{
    Q_OBJECT

private slots:
    void rampsOfARecordedRun_data();
    void rampsOfARecordedRun();
    void learnedRate_data();
    void learnedRate();
    void learnsFromTheNewestFiveRunsThatShowRamps();
};

namespace {

// Lid 105 °C; holds of 10 s at 95 °C, 55 °C, 60 °C (a move too short to
// learn from) and 30 °C.
TavroProgram protocol()
{
    PCRProtocol made;
    made.set_protocolname("Ramps");
    made.set_lidtemp(105.0f);
    // The Script below numbers its steps 1 to 4 for these four holds, in this order. Step 3, from
    // 55 °C to 60 °C, moves only 5 degrees.
    for (const float target : {95.0f, 55.0f, 60.0f, 30.0f}) {
        PCRStep *step = made.add_steps();
        step->set_stepname("");
        step->set_target(target);
        step->set_time(10);
        step->set_type(HOLD);
    }
    return TavroProgram(made);
}

// A machine's reports, one a second, as the run history keeps them.
class Script
{
public:
    // `seconds` reports of one step, the block moving linearly from `from` to `to`.
    Script &add(quint32 step, Status status, int seconds, double from, double to, Error error = NO_ERROR)
    {
        // Each report is one second after the one before it on the clock, so a call of `seconds`
        // reports covers seconds - 1 s from its first report to its last.
        for (int i = 0; i < seconds; ++i) {
            RecordedState state;
            state.clockTime = m_clock;
            state.runTime = m_runTime;
            state.step = step;
            state.cycle = 1;
            state.status = status;
            state.error = error;
            // The reports are spread evenly from `from` to `to`, with the last report landing
            // exactly on `to`. qMax keeps a single report from dividing by zero; that report reads
            // `from`. Example: 45 reports from 25 to 95 step by 70/44 degrees, and i = 44 gives
            // 95.
            state.blockTemp = from + (to - from) * i / qMax(1, seconds - 1);
            // During START_UP the lid rises 2 degrees a report from 25 °C, so 40 reports end at
            // 103 °C. Every other status reads 104 °C.
            state.lidTemp = status == START_UP ? 25.0 + 2.0 * i : 104.0;
            state.probeTemp = state.blockTemp;
            m_states.append(state);
            m_clock = m_clock.addSecs(1);
            // A paused machine's clock goes on but its run time stands still, so during a pause
            // the two drift apart.
            if (status != PAUSED)
                ++m_runTime;
        }
        // Returning *this lets the calls chain, one step after another.
        return *this;
    }
    // The machine was unplugged this long: no reports came, its run went on.
    Script &gap(int seconds)
    {
        // Both times jump by the same amount and no reports are added, so the next report follows
        // a hole in the history but not a pause.
        m_clock = m_clock.addSecs(seconds);
        m_runTime += quint32(seconds);
        return *this;
    }
    // One FINISHED report at step 5, past the protocol's last hold, at the 30 °C where step 4
    // ends.
    Script &finish() { return add(5, FINISHED, 1, 30.0, 30.0); }
    QVector<RecordedState> states() const { return m_states; }

private:
    QVector<RecordedState> m_states;
    // A fixed UTC start makes every clock time the same from one test run to the next.
    QDateTime m_clock = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    quint32 m_runTime = 0;
};

// The lid warms for 40 s from 25 °C (to 105 °C: 80 degrees); the block then
// heats 70 degrees to 95 °C in 35 s, cools 40 degrees to 55 °C in 40 s, moves
// 5 degrees to 60 °C and cools 30 degrees to 30 °C in 20 s, each held 10 s.
Script wholeRun()
{
    // Each step starts at the temperature the step before ended on, so the block never jumps
    // between reports.
    return Script()
        .add(1, START_UP, 40, 25.0, 25.0)
        .add(1, RUNNING, 45, 25.0, 95.0)
        .add(2, RUNNING, 50, 95.0, 55.0)
        .add(3, RUNNING, 15, 55.0, 60.0)
        .add(4, RUNNING, 30, 60.0, 30.0)
        .finish();
}

// The lid's 80 degrees is the 105 °C lid setting in protocol() less the 25 °C it starts from.
const Ramp kLid{Part::LidHeating, 80.0, 39.5};
const Ramp kHeating{Part::BlockHeating, 70.0, 35.0};
const Ramp kCooling{Part::BlockCooling, 40.0, 40.0};
// The 5-degree step 3 yields no ramp, so this cooling of step 4 follows kCooling directly in the
// expected list.
const Ramp kLastCooling{Part::BlockCooling, 30.0, 21.0};

} // namespace

void MachineRateLearnerTest::rampsOfARecordedRun_data()
{
    QTest::addColumn<QVector<RecordedState>>("states");
    QTest::addColumn<QVector<Ramp>>("expected");

    // The block starts each step where the last left it; a move of 5 degrees is too short.
    QTest::addRow("a whole run") << wholeRun().states() << QVector<Ramp>{kLid, kHeating, kCooling, kLastCooling};
    // The heating of step 1 is cut in two by 30 paused reports, so only that ramp is dropped. The
    // run ends in step 3 with no step 4, so there is no last cooling.
    QTest::addRow("a paused ramp is ignored") << Script()
                                                     .add(1, START_UP, 40, 25.0, 25.0)
                                                     .add(1, RUNNING, 20, 25.0, 65.0)
                                                     .add(1, PAUSED, 30, 65.0, 65.0)
                                                     .add(1, RUNNING, 25, 65.0, 95.0)
                                                     .add(2, RUNNING, 50, 95.0, 55.0)
                                                     .add(3, RUNNING, 15, 55.0, 60.0)
                                                     .states()
                                              << QVector<Ramp>{kLid, kCooling};
    // Only the second half of step 1 reports SLOW_BLOCK_HEATER, yet the whole heating ramp is
    // dropped. The lid and the cooling of step 2 are still expected.
    QTest::addRow("a ramp with a fault is ignored") << Script()
                                                           .add(1, START_UP, 40, 25.0, 25.0)
                                                           .add(1, RUNNING, 20, 25.0, 65.0)
                                                           .add(1, RUNNING, 25, 65.0, 95.0, SLOW_BLOCK_HEATER)
                                                           .add(2, RUNNING, 50, 95.0, 55.0)
                                                           .add(3, RUNNING, 15, 55.0, 60.0)
                                                           .states()
                                                    << QVector<Ramp>{kLid, kCooling};
    // Step 2's reports stop at 75 °C and step 3 picks up at 55 °C after 30 s without reports. The
    // step 2 cooling is expected to be dropped; the ramps on either side of it are kept.
    QTest::addRow("a ramp while unplugged is ignored") << Script()
                                                              .add(1, START_UP, 40, 25.0, 25.0)
                                                              .add(1, RUNNING, 45, 25.0, 95.0)
                                                              .add(2, RUNNING, 20, 95.0, 75.0)
                                                              .gap(30)
                                                              .add(3, RUNNING, 15, 55.0, 60.0)
                                                              .add(4, RUNNING, 30, 60.0, 30.0)
                                                              .finish()
                                                              .states()
                                                       << QVector<Ramp>{kLid, kHeating, kLastCooling};
    // Half the start-up reports carry SLOW_LID_HEATER, which drops the lid ramp. A single report
    // of step 3 is still enough for the step 2 cooling to be found.
    QTest::addRow("a faulted lid warm-up is ignored") << Script()
                                                             .add(1, START_UP, 20, 25.0, 25.0)
                                                             .add(1, START_UP, 20, 25.0, 25.0, SLOW_LID_HEATER)
                                                             .add(1, RUNNING, 45, 25.0, 95.0)
                                                             .add(2, RUNNING, 50, 95.0, 55.0)
                                                             .add(3, RUNNING, 1, 55.0, 55.0)
                                                             .states()
                                                      << QVector<Ramp>{kHeating, kCooling};
    // With no START_UP reports, neither a lid ramp nor step 1's heating is expected. A step 4 that
    // ends STOPPED rather than FINISHED gives no last cooling.
    QTest::addRow("a run started with the lid hot, and stopped in its last step")
        << Script()
               .add(1, RUNNING, 45, 25.0, 95.0)
               .add(2, RUNNING, 50, 95.0, 55.0)
               .add(3, RUNNING, 15, 55.0, 60.0)
               .add(4, RUNNING, 30, 60.0, 30.0)
               .add(4, STOPPED, 1, 30.0, 30.0)
               .states()
        << QVector<Ramp>{kCooling};
    QTest::addRow("no states") << QVector<RecordedState>() << QVector<Ramp>();
}

void MachineRateLearnerTest::rampsOfARecordedRun()
{
    QFETCH(QVector<RecordedState>, states);
    QFETCH(QVector<Ramp>, expected);
    // The protocol is passed alongside the states, so the lid setting and step targets come from
    // it, not from the reports.
    const QVector<Ramp> found = MachineRateLearner::ramps(protocol(), states);
    QCOMPARE(found.size(), expected.size());
    for (int i = 0; i < found.size(); ++i) {
        // Part is compared as an int so QCOMPARE can compare and print it. The doubles in the next
        // two checks are compared fuzzily by QCOMPARE.
        QCOMPARE(int(found.at(i).part), int(expected.at(i).part));
        QCOMPARE(found.at(i).degrees, expected.at(i).degrees);
        QCOMPARE(found.at(i).seconds, expected.at(i).seconds);
    }
}

void MachineRateLearnerTest::learnedRate_data()
{
    QTest::addColumn<QVector<Ramp>>("ramps");
    QTest::addColumn<double>("degreesPerSecond");
    QTest::addColumn<double>("settlingSeconds");

    // 20 degrees in 12 s, 40 in 22 s: half a second a degree and 2 s to settle.
    QTest::addRow("rate and settling") << QVector<Ramp>{{Part::BlockHeating, 20.0, 12.0},
                                                        {Part::BlockHeating, 40.0, 22.0}}
                                       << 2.0 << 2.0;
    // Every point lies on seconds = 0.8 × degrees − 0.6 (12 → 9, 22 → 17, 69 → 54.6). The rate is
    // 1 / 0.8 = 1.25 degrees a second, and settling is the intercept, −0.6 s.
    QTest::addRow("many ramps of three sizes") << QVector<Ramp>{{Part::BlockCooling, 12.0, 9.0},
                                                                {Part::BlockCooling, 22.0, 17.0},
                                                                {Part::BlockCooling, 12.0, 9.0},
                                                                {Part::BlockCooling, 69.0, 54.6},
                                                                {Part::BlockCooling, 22.0, 17.0}}
                                               << 1.25 << -0.6;
    // 80 and 78 degrees count as one size here. The rate is expected to be the total degrees over
    // the total seconds, (80 + 78) / (150 + 170), with no settling.
    QTest::addRow("one size gives a rate alone")
        << QVector<Ramp>{{Part::LidHeating, 80.0, 150.0}, {Part::LidHeating, 78.0, 170.0}} << 158.0 / 320.0 << 0.0;
    // In these two ramps the time falls as the move grows. The expected rate is again total
    // degrees over total seconds, 60 / 50 = 1.2, with settling 0.
    QTest::addRow("bigger moves taking less time give their mean rate")
        << QVector<Ramp>{{Part::BlockHeating, 20.0, 30.0}, {Part::BlockHeating, 40.0, 20.0}} << 1.2 << 0.0;
}

void MachineRateLearnerTest::learnedRate()
{
    QFETCH(QVector<Ramp>, ramps);
    QFETCH(double, degreesPerSecond);
    QFETCH(double, settlingSeconds);
    // Every data row lists ramps of a single part, so the first ramp names the part being fitted.
    const Part part = ramps.first().part;
    // Ramps of another kind do not count.
    ramps.append({part == Part::LidHeating ? Part::BlockCooling : Part::LidHeating, 50.0, 1.0});
    const std::optional<RampRates::Rate> rate = MachineRateLearner::fit(ramps, part);
    QVERIFY(rate);
    QVERIFY2(qAbs(rate->degreesPerSecond - degreesPerSecond) < 1e-9,
             qPrintable(QString::number(rate->degreesPerSecond)));
    QVERIFY2(qAbs(rate->settlingSeconds - settlingSeconds) < 1e-9, qPrintable(QString::number(rate->settlingSeconds)));

    // The part picked here has no ramps in the list, not even the appended one, so fit must return
    // no rate.
    const Part absent = part == Part::BlockHeating ? Part::BlockCooling : Part::BlockHeating;
    QVERIFY(!MachineRateLearner::fit(ramps, absent));
    // A ramp of no time at all gives no rate.
    QVERIFY(!MachineRateLearner::fit({{Part::BlockHeating, 30.0, 0.0}}, Part::BlockHeating));
}

void MachineRateLearnerTest::learnsFromTheNewestFiveRunsThatShowRamps()
{
    // A run whose block moved twice as fast, older than the five learned from.
    Script fast =
        Script().add(1, RUNNING, 1, 25.0, 25.0).add(2, RUNNING, 30, 95.0, 55.0).add(3, RUNNING, 15, 55.0, 60.0);
    // A run stopped at once shows no ramp and does not count.
    const QVector<RecordedState> stopped = Script().add(1, START_UP, 3, 25.0, 25.0).states();
    QVector<MachineRateLearner::RecordedRun> runs;
    // The runs are listed newest first: the stopped run, then kRunsLearnedFrom whole runs, then
    // the older fast run.
    runs.append({protocol(), stopped});
    for (int i = 0; i < MachineRateLearner::kRunsLearnedFrom; ++i)
        runs.append({protocol(), wholeRun().states()});
    runs.append({protocol(), fast.states()});

    const LearnedRates learned = MachineRateLearner::learn(runs);
    QCOMPARE(learned.runCount, 4);
    QVERIFY(learned.heating && learned.cooling && learned.lid);
    // Every whole run heats 70 degrees in 35 s, a single size, so the rate is 70 / 35 = 2 with no
    // settling. A value of 4 here would mean the fast run had been counted.
    QCOMPARE(learned.heating->degreesPerSecond, 2.0);
    QCOMPARE(learned.heating->settlingSeconds, 0.0);
    // Cooling 40 degrees in 40 s, 30 in 21 s: 10 degrees in 19 s, settling -36 s.
    QVERIFY(qAbs(learned.cooling->degreesPerSecond - 10.0 / 19.0) < 1e-9);
    QVERIFY(qAbs(learned.cooling->settlingSeconds + 36.0) < 1e-9);
    QCOMPARE(learned.lid->degreesPerSecond, 80.0 / 39.5);

    // rates() gives the plain rates; the block heating rate passes through unchanged.
    const RampRates rates = learned.rates();
    QCOMPARE(rates.heating.degreesPerSecond, 2.0);
    // No runs at all give an empty result, and its rates() equals a default RampRates.
    QVERIFY(MachineRateLearner::learn({}).isEmpty());
    QCOMPARE(MachineRateLearner::learn({}).rates(), RampRates());
}

// The test needs no GUI application. Because the QObject class is declared in this .cpp, its moc
// output is included at the end of the file.
QTEST_GUILESS_MAIN(MachineRateLearnerTest)
#include "MachineRateLearnerTest.moc"
