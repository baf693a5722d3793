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
    void abandoned();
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

    const OpenRun run{kProtocolA, 100};
    const Arrival arrival{Status(status), runTime, kProtocolA};
    const Decision made = decide(openRun ? &run : nullptr, arrival);
    QCOMPARE(made.closeOpenRunAs, expected.closeOpenRunAs);
    QCOMPARE(made.appendToOpenRun, expected.appendToOpenRun);
    QCOMPARE(made.beginRun, expected.beginRun);
    QCOMPARE(made.endAfterState, expected.endAfterState);
}

void RunRulesTest::continuity_data()
{
    QTest::addColumn<QByteArray>("runProtocol");
    QTest::addColumn<QByteArray>("machineProtocol");
    QTest::addColumn<quint32>("runTime");
    QTest::addColumn<RunRules::Continuity>("expected");

    // The run's last state had run time 1000. The computer's clock is no part
    // of the rule, so no row needs it: how long the program was away, or whether
    // its clock went back, changes nothing.
    QTest::addRow("one second on") << kProtocolA << kProtocolA << 1001u << Continuity::Continues;
    QTest::addRow("a fast machine runs ahead of the wall clock")
        << kProtocolA << kProtocolA << 1060u << Continuity::Continues;
    QTest::addRow("run time back") << kProtocolA << kProtocolA << 999u << Continuity::RunTimeWentBack;
    QTest::addRow("another protocol") << kProtocolA << kProtocolB << 1001u << Continuity::OtherProtocol;
    QTest::addRow("protocol not known yet") << kProtocolA << QByteArray() << 1500u << Continuity::Continues;
    QTest::addRow("run's protocol not known") << QByteArray() << kProtocolB << 1500u << Continuity::Continues;
    QTest::addRow("the same run time: paused, or lost power unseen")
        << kProtocolA << kProtocolA << 1000u << Continuity::Continues;
    // A restart of the program while a machine at 20 times real time ran on:
    // five seconds away are 100 s of run time.
    QTest::addRow("after a restart, a machine at 20x ran ahead of the clock")
        << kProtocolA << kProtocolA << 1100u << Continuity::Continues;
    // The program was away an hour and the machine ran a day: it ran on unseen
    // faster than the clock, or the clock was set back; either way the same run.
    QTest::addRow("after a silence, more run time than wall time")
        << kProtocolA << kProtocolA << quint32(1000 + 86400) << Continuity::Continues;
    QTest::addRow("after a silence, the run time back")
        << kProtocolA << kProtocolA << 10u << Continuity::RunTimeWentBack;
    // The limit of the rule: reports carry no run number, so a new run of the
    // same protocol, started unseen and already past the old run's run time,
    // cannot be told from the old one.
    QTest::addRow("a new run of the same protocol already past the old one")
        << kProtocolA << kProtocolA << 1200u << Continuity::Continues;
}

void RunRulesTest::continuity()
{
    QFETCH(QByteArray, runProtocol);
    QFETCH(QByteArray, machineProtocol);
    QFETCH(quint32, runTime);
    QFETCH(RunRules::Continuity, expected);

    const OpenRun run{runProtocol, 1000};
    const Arrival arrival{RUNNING, runTime, machineProtocol};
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

void RunRulesTest::abandoned()
{
    QVERIFY(!isAbandoned(kLastState, kLastState.addSecs(kAbandonedAfterSeconds)));
    QVERIFY(isAbandoned(kLastState, kLastState.addSecs(kAbandonedAfterSeconds + 1)));
    QVERIFY(!isAbandoned(QDateTime(), kLastState));
}

QTEST_GUILESS_MAIN(RunRulesTest)
#include "RunRulesTest.moc"
