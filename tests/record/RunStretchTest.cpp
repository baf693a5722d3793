// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// What a run went through, worked out from its recorded states: faults, power
// losses and times without states, from a table of runs; the same from the run
// history's query as from the states themselves; and the words for them.

#include "record/RunStretch.h"
#include "record/RunDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed UTC start makes every expected clock time exact.
const QDateTime kStart(QDate(2024, 5, 6), QTime(9, 0), Qt::UTC);

// One state: its run time, its clock time in seconds from the start, and its error.
struct Seen
{
    quint32 runTime;
    qint64 clockSecond;
    Error error = NO_ERROR;
};

// The states of a run, one a second, from `from` to `to` run time (both
// included), with the clock running `clockAhead` seconds ahead of the run time.
QVector<Seen> steady(quint32 from, quint32 to, Error error = NO_ERROR, qint64 clockAhead = 0)
{
    QVector<Seen> seen;
    for (quint32 second = from; second <= to; ++second)
        seen.append({second, qint64(second) + clockAhead, error});
    return seen;
}

// Every state is RUNNING at the same block temperature, so stretches can come only from run time,
// clock time and error.
QVector<RecordedState> statesOf(const QVector<Seen> &seen)
{
    QVector<RecordedState> states;
    for (const Seen &one : seen) {
        RecordedState state;
        state.clockTime = kStart.addSecs(one.clockSecond);
        state.runTime = one.runTime;
        state.status = RUNNING;
        state.error = one.error;
        state.blockTemp = 60.0;
        states.append(state);
    }
    return states;
}

RunStretch stretch(RunStretch::Kind kind, Error error, quint32 fromRunTime, quint32 toRunTime, qint64 fromSecond,
                   qint64 toSecond)
{
    return RunStretch{kind, error, fromRunTime, toRunTime, kStart.addSecs(fromSecond), kStart.addSecs(toSecond)};
}

// The clock seconds equal the run times, as they do in steady without clockAhead.
RunStretch fault(Error error, quint32 from, quint32 to)
{
    return stretch(RunStretch::Kind::Fault, error, from, to, from, to);
}

} // namespace

// This lets QVector<Seen> serve as a data column.
Q_DECLARE_METATYPE(QVector<Seen>)

namespace QTest {
// QCOMPARE prints stretches through this when they differ. Kind and error appear as numbers. QTest
// frees the returned string with delete[], which is why qstrdup is used.
template <> char *toString(const RunStretch &stretch)
{
    return qstrdup(QStringLiteral("{kind %1, error %2, run time %3-%4, clock %5-%6}")
                       .arg(int(stretch.kind))
                       .arg(int(stretch.error))
                       .arg(stretch.fromRunTime)
                       .arg(stretch.toRunTime)
                       .arg(stretch.from.toString(Qt::ISODateWithMs), stretch.to.toString(Qt::ISODateWithMs))
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class RunStretchTest : public QObject
{
    Q_OBJECT

private slots:
    void fromStates_data();
    void fromStates();
    // Reusing the rows holds the history's query to exactly the results of fromStates.
    void readFromTheFile_data() { fromStates_data(); }
    void readFromTheFile();
    void describedInWords();
};

void RunStretchTest::fromStates_data()
{
    QTest::addColumn<QVector<Seen>>("seen");
    QTest::addColumn<QVector<RunStretch>>("expected");

    QTest::addRow("no states") << QVector<Seen>() << QVector<RunStretch>();
    QTest::addRow("a run without faults or gaps") << steady(0, 30) << QVector<RunStretch>();
    // The fault ends at 15, the first clear state, and not at 14, its last faulted state.
    QTest::addRow("a fault that clears lasts until the first state without it")
        << steady(0, 10) + steady(11, 14, SLOW_LID_HEATER) + steady(15, 20)
        << QVector<RunStretch>{fault(SLOW_LID_HEATER, 11, 15)};
    QTest::addRow("a fault still there at the run's end lasts until its last state")
        << steady(0, 10) + steady(11, 14, HIGH_BLOCK_TEMPERATURE)
        << QVector<RunStretch>{fault(HIGH_BLOCK_TEMPERATURE, 11, 14)};
    // A single faulted state at 5 still spans 5 to 6, up to the next state.
    QTest::addRow("a single faulted state") << steady(0, 4) + steady(5, 5, LOW_LID_TEMPERATURE) + steady(6, 8)
                                            << QVector<RunStretch>{fault(LOW_LID_TEMPERATURE, 5, 6)};
    // The first fault ends where the second begins, at 8.
    QTest::addRow("one fault after another")
        << steady(0, 4) + steady(5, 7, LOW_LID_TEMPERATURE) + steady(8, 9, HIGH_LID_TEMPERATURE) + steady(10, 12)
        << QVector<RunStretch>{fault(LOW_LID_TEMPERATURE, 5, 8), fault(HIGH_LID_TEMPERATURE, 8, 10)};
    // The machine holds its run time while the power is off; the clock tells how long.
    QTest::addRow("a power loss holds the run time")
        << steady(0, 9) + QVector<Seen>{{10, 10, NO_POWER},  {10, 11, NO_POWER}, {10, 70, NO_POWER},
                                        {10, 200, NO_POWER}, {10, 201},          {11, 202}}
        << QVector<RunStretch>{stretch(RunStretch::Kind::PowerLoss, NO_POWER, 10, 10, 10, 201)};
    // The stretch runs from the last state before the jump to the first state after it, in both
    // run time and clock time.
    QTest::addRow("unplugged: the run time jumps")
        << steady(0, 10) + steady(40, 50)
        << QVector<RunStretch>{stretch(RunStretch::Kind::Unseen, NO_ERROR, 10, 40, 10, 40)};
    QTest::addRow("5 s apart is no gap") << steady(0, 10) + steady(15, 20) << QVector<RunStretch>();
    // A step of 5 between neighbouring states is tolerated, but a step of 6 is a gap.
    QTest::addRow("6 s apart is a gap") << steady(0, 10) + steady(16, 20)
                                        << QVector<RunStretch>{
                                               stretch(RunStretch::Kind::Unseen, NO_ERROR, 10, 16, 10, 16)};
    // Cyclora closed for an hour while the machine went on.
    QTest::addRow("program not running, clock and run time both jump")
        << steady(0, 100) + steady(3700, 3710)
        << QVector<RunStretch>{stretch(RunStretch::Kind::Unseen, NO_ERROR, 100, 3700, 100, 3700)};
    // The gap splits the fault in two. The first part ends at its last state, 8, as it would at a
    // run's end. The second part ends at 33, its first clear state.
    QTest::addRow("a fault on both sides of a gap")
        << steady(0, 5) + steady(6, 8, SLOW_BLOCK_HEATER) + steady(30, 32, SLOW_BLOCK_HEATER) + steady(33, 35)
        << QVector<RunStretch>{fault(SLOW_BLOCK_HEATER, 6, 8),
                               stretch(RunStretch::Kind::Unseen, NO_ERROR, 8, 30, 8, 30),
                               fault(SLOW_BLOCK_HEATER, 30, 33)};
    // The power loss ends at its last state, clock 9, because no clear state follows before the
    // gap. The gap then runs from clock 9 to clock 90, which is run time 60 with the clock 30
    // seconds ahead.
    QTest::addRow("power lost, then unplugged")
        << steady(0, 3) + QVector<Seen>{{4, 4, NO_POWER}, {4, 9, NO_POWER}} + steady(60, 62, NO_ERROR, 30)
        << QVector<RunStretch>{stretch(RunStretch::Kind::PowerLoss, NO_POWER, 4, 4, 4, 9),
                               stretch(RunStretch::Kind::Unseen, NO_ERROR, 4, 60, 9, 90)};
    QTest::addRow("a run that begins faulted") << steady(0, 2, LOW_BLOCK_TEMPERATURE) + steady(3, 5)
                                               << QVector<RunStretch>{fault(LOW_BLOCK_TEMPERATURE, 0, 3)};
}

void RunStretchTest::fromStates()
{
    QFETCH(QVector<Seen>, seen);
    QFETCH(QVector<RunStretch>, expected);
    QCOMPARE(RunStretches::fromStates(statesOf(seen)), expected);
}

void RunStretchTest::readFromTheFile()
{
    QFETCH(QVector<Seen>, seen);
    QFETCH(QVector<RunStretch>, expected);
    QTemporaryDir folder;
    RunDatabase database(folder.filePath(QStringLiteral("Run History.sqlite")));
    QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    // Another run's states around this one's must not count.
    const qint64 before = database.beginRun(RunStart{QStringLiteral("SIM-0002"), {}, {}, {}, kStart});
    const qint64 run = database.beginRun(RunStart{QStringLiteral("SIM-0001"), {}, {}, {}, kStart});
    // The other run starts with lid heater faults. Inside the loop it takes a copy of each state,
    // shifted by 1000 in run time and marked as a power loss. If its rows leaked into this run's
    // query, extra stretches would appear.
    QVERIFY(database.appendStates(before, statesOf(steady(0, 3, SLOW_LID_HEATER))));
    // Rows of the two runs interleave in the file, as two machines' states do.
    for (const RecordedState &state : statesOf(seen)) {
        QVERIFY(database.appendStates(run, {state}));
        RecordedState other = state;
        other.runTime += 1000;
        other.error = NO_POWER;
        QVERIFY(database.appendStates(before, {other}));
    }
    QCOMPARE(database.stretches(run), expected);
}

void RunStretchTest::describedInWords()
{
    // Tracing the states: power is off from clock 10 to 201, which is 191 s or 3 min 11 s. The
    // clock then stays 191 s ahead. The last jump goes from run time 600 at clock 791 to 4200 at
    // clock 11591. The words give that as 3600 s of run time but 10800 s, or 3 h 0 min, of clock
    // time.
    const QVector<RunStretch> stretches = RunStretches::fromStates(statesOf(
        steady(0, 9) + QVector<Seen>{{10, 10, NO_POWER}, {10, 201}} + steady(11, 20, NO_ERROR, 191) +
        steady(21, 24, SLOW_LID_HEATER, 191) + steady(25, 600, NO_ERROR, 191) + steady(4200, 4210, NO_ERROR, 7391)));
    QCOMPARE(stretches.size(), 3);
    const QStringList lines = RunStretches::summary(stretches).split(QLatin1Char('\n'));
    QCOMPARE(lines, (QStringList{QStringLiteral("This run went through:"),
                                 QStringLiteral("\u2022 Power lost at run time 0:00:10, off for 3 min 11 s"),
                                 QStringLiteral("\u2022 Lid heater error from run time 0:00:21 to 0:00:25"),
                                 QStringLiteral("\u2022 No state from run time 0:10:00 to 1:10:00 (machine unplugged "
                                                "or Cyclora not running for 3 h 0 min)")}));
    // With no stretches the summary is empty; it is not a bare heading.
    QVERIFY(RunStretches::summary({}).isEmpty());

    // A run that came and went many times lists the first few and counts the rest.
    QVector<Seen> flickering;
    // There are 20 bursts of three states, one every 10 s (0 to 2, 10 to 12 and so on up to 192).
    // Each 8 s step between bursts is a gap, which makes 19 gaps.
    for (quint32 second = 0; second < 20 * 10; second += 10)
        flickering += steady(second, second + 2);
    const QStringList many =
        RunStretches::summary(RunStretches::fromStates(statesOf(flickering))).split(QLatin1Char('\n'));
    // The lines are the heading, kDescribedStretches described stretches, and one line counting
    // the rest.
    QCOMPARE(many.size(), 1 + RunStretches::kDescribedStretches + 1);
    QCOMPARE(many.last(), QStringLiteral("and %1 more").arg(19 - RunStretches::kDescribedStretches));
}

QTEST_GUILESS_MAIN(RunStretchTest)
#include "RunStretchTest.moc"
