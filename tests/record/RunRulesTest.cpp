// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunRules.h"

#include <QtTest>

using namespace RunRules;

Q_DECLARE_METATYPE(RunRules::Decision)
Q_DECLARE_METATYPE(RunRules::Continuity)

namespace {

const QDateTime kLastState(QDate(2024, 5, 6), QTime(10, 0), Qt::UTC);
const QByteArray kProtocolA("program library:\n  - program: A\n");
const QByteArray kProtocolB("program library:\n  - program: B\n");

Decision decision(std::optional<RunOutcome> close, bool append, bool begin, std::optional<RunOutcome> endAfter)
{
    Decision expected;
    expected.closeOpenRunAs = close;
    expected.appendToOpenRun = append;
    expected.beginRun = begin;
    expected.endAfterState = endAfter;
    return expected;
}

} // namespace

// The rules that cut a machine's states into runs, case by case.
class RunRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void continuity_data();
    void continuity();
    void leftOversOfAReplacedRun();
    void followingAndAbandoned();
};

void RunRulesTest::decision_data()
{
    QTest::addColumn<bool>("openRun");
    QTest::addColumn<int>("status");
    QTest::addColumn<quint32>("runTime");
    QTest::addColumn<RunRules::Decision>("expected");

    const auto none = std::nullopt;
    QTest::addRow("no run: a running state begins one")
        << false << int(RUNNING) << 0u << ::decision(none, false, true, none);
    QTest::addRow("no run: a start-up state begins one")
        << false << int(START_UP) << 0u << ::decision(none, false, true, none);
    QTest::addRow("no run: a paused state begins one")
        << false << int(PAUSED) << 0u << ::decision(none, false, true, none);
    QTest::addRow("no run: a finished machine begins none")
        << false << int(FINISHED) << 600u << ::decision(none, false, false, none);
    QTest::addRow("no run: a stopped machine begins none")
        << false << int(STOPPED) << 0u << ::decision(none, false, false, none);
    QTest::addRow("no run: a reset machine begins none")
        << false << int(RESET) << 0u << ::decision(none, false, false, none);
    QTest::addRow("open run: running goes on") << true << int(RUNNING) << 120u << ::decision(none, true, false, none);
    QTest::addRow("open run: the same run time goes on")
        << true << int(PAUSED) << 100u << ::decision(none, true, false, none);
    QTest::addRow("open run: finished ends it complete")
        << true << int(FINISHED) << 120u << ::decision(none, true, false, RunOutcome::Complete);
    QTest::addRow("open run: stopped ends it stopped")
        << true << int(STOPPED) << 120u << ::decision(none, true, false, RunOutcome::Stopped);
    QTest::addRow("open run: a reset keeping the run time ends it reset")
        << true << int(RESET) << 120u << ::decision(none, true, false, RunOutcome::Reset);
    QTest::addRow("open run: a reset to the start ends it, without the state")
        << true << int(RESET) << 0u << ::decision(RunOutcome::Reset, false, false, none);
    QTest::addRow("open run: a run time going back is another run")
        << true << int(RUNNING) << 3u << ::decision(RunOutcome::Interrupted, false, true, none);
    QTest::addRow("open run: stopped with the run time back ends it unseen")
        << true << int(STOPPED) << 0u << ::decision(RunOutcome::Interrupted, false, false, none);
}

void RunRulesTest::decision()
{
    QFETCH(bool, openRun);
    QFETCH(int, status);
    QFETCH(quint32, runTime);
    QFETCH(RunRules::Decision, expected);

    const OpenRun run{kProtocolA, 100, kLastState, true};
    const Arrival arrival{Status(status), runTime, kLastState.addSecs(1), kProtocolA};
    const Decision made = decide(openRun ? &run : nullptr, arrival);
    QCOMPARE(made.closeOpenRunAs, expected.closeOpenRunAs);
    QCOMPARE(made.appendToOpenRun, expected.appendToOpenRun);
    QCOMPARE(made.beginRun, expected.beginRun);
    QCOMPARE(made.endAfterState, expected.endAfterState);
}

void RunRulesTest::continuity_data()
{
    QTest::addColumn<bool>("following");
    QTest::addColumn<QByteArray>("runProtocol");
    QTest::addColumn<QByteArray>("machineProtocol");
    QTest::addColumn<qint64>("wallSeconds");
    QTest::addColumn<quint32>("runTime");
    QTest::addColumn<RunRules::Continuity>("expected");

    // The run's last state had run time 1000.
    QTest::addRow("followed, one second on")
        << true << kProtocolA << kProtocolA << 1ll << 1001u << Continuity::Continues;
    QTest::addRow("followed, a fast machine runs ahead of the wall clock")
        << true << kProtocolA << kProtocolA << 1ll << 1060u << Continuity::Continues;
    QTest::addRow("followed, run time back")
        << true << kProtocolA << kProtocolA << 1ll << 999u << Continuity::RunTimeWentBack;
    QTest::addRow("another protocol") << true << kProtocolA << kProtocolB << 1ll << 1001u << Continuity::OtherProtocol;
    QTest::addRow("protocol not known yet")
        << false << kProtocolA << QByteArray() << 600ll << 1500u << Continuity::Continues;
    QTest::addRow("run's protocol not known")
        << false << QByteArray() << kProtocolB << 600ll << 1500u << Continuity::Continues;
    QTest::addRow("after a silence, the machine ran as long as the wall clock")
        << false << kProtocolA << kProtocolA << 3600ll << 4600u << Continuity::Continues;
    QTest::addRow("after a silence, the machine paused a while unseen")
        << false << kProtocolA << kProtocolA << 3600ll << 1200u << Continuity::Continues;
    QTest::addRow("after a silence, within the clocks' slack")
        << false << kProtocolA << kProtocolA << 100ll << quint32(1000 + 100 + kClockSlackSeconds)
        << Continuity::Continues;
    QTest::addRow("after a silence, more run time than wall time")
        << false << kProtocolA << kProtocolA << 100ll << quint32(1000 + 100 + kClockSlackSeconds + 1)
        << Continuity::RanTooFar;
    QTest::addRow("after a silence, a day later, the run time back")
        << false << kProtocolA << kProtocolA << 86400ll << 10u << Continuity::RunTimeWentBack;
}

void RunRulesTest::continuity()
{
    QFETCH(bool, following);
    QFETCH(QByteArray, runProtocol);
    QFETCH(QByteArray, machineProtocol);
    QFETCH(qint64, wallSeconds);
    QFETCH(quint32, runTime);
    QFETCH(RunRules::Continuity, expected);

    const OpenRun run{runProtocol, 1000, kLastState, following};
    const Arrival arrival{RUNNING, runTime, kLastState.addSecs(wallSeconds), machineProtocol};
    QCOMPARE(RunRules::continuity(run, arrival), expected);
}

void RunRulesTest::leftOversOfAReplacedRun()
{
    // The replaced run was at 500 s: its later states carry on from there; the new run starts low.
    QVERIFY(isLeftOverFromReplacedRun(500, 500));
    QVERIFY(isLeftOverFromReplacedRun(500, 501));
    QVERIFY(!isLeftOverFromReplacedRun(500, 0));
    QVERIFY(!isLeftOverFromReplacedRun(500, 2));
    // A machine that was idle at 0 has nothing left over to send.
    QVERIFY(!isLeftOverFromReplacedRun(0, 0));
    QVERIFY(!isLeftOverFromReplacedRun(0, 1));
}

void RunRulesTest::followingAndAbandoned()
{
    QVERIFY(!isFollowing(QDateTime(), kLastState));
    QVERIFY(isFollowing(kLastState, kLastState.addSecs(kFollowingGapSeconds)));
    QVERIFY(!isFollowing(kLastState, kLastState.addSecs(kFollowingGapSeconds + 1)));
    // A clock set back is no proof of having followed.
    QVERIFY(!isFollowing(kLastState, kLastState.addSecs(-5)));

    QVERIFY(!isAbandoned(kLastState, kLastState.addSecs(kAbandonedAfterSeconds)));
    QVERIFY(isAbandoned(kLastState, kLastState.addSecs(kAbandonedAfterSeconds + 1)));
    QVERIFY(!isAbandoned(QDateTime(), kLastState));
}

QTEST_GUILESS_MAIN(RunRulesTest)
#include "RunRulesTest.moc"
