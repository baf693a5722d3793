// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The run of one machine without any widget: state reports of a scripted
// machine go in, and the texts, times, progress, flags, button looks, plotted
// values and the run states sent to the machine come out.

#include "run/ScriptedConnection.h"

#include "record/RunDatabase.h"
#include "record/RunRecorder.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using RunStatus::ButtonLook;

// Lets the machine's Status and Error enums ride in a QVariant, which QFETCH columns such as the
// play tests' and QSignalSpy arguments such as faultChanged's need.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(Error)

namespace {

// A run watching a connection to a scripted machine; its unplug check is fired
// by the tests.
struct RunFixture : ScriptedConnection
{
    // Builds the scripted machine's connection with the given protocol and name, then a run
    // watching it. Without arguments the machine runs the default PCR protocol and is named "Bench
    // A".
    explicit RunFixture(const TavroProgram &program = TavroProgram::defaultProgram(),
                        const QString &name = QStringLiteral("Bench A"))
        : ScriptedConnection(program, name)
    {
        // The run is made only after the base part has opened its connection, since it is handed
        // the live connection pointer.
        owned.reset(new MachineRun(connection.get()));
        // The tests reach the run through run; owned is what keeps it alive.
        run = owned.get();
        // With the timer stopped, the unplug check runs only when a test calls checkUnplugged, so
        // no real four-second tick can change the status in the middle of a test.
        run->unplugTimer()->stop();
        // Starts the log of written states empty, so that sentStates in each test holds only what
        // that test's own steps sent to the machine.
        ScriptedMachine::clearWritten();
    }
    // Drops the run in the destructor body, before the base part and the connection it owns are
    // destroyed, so the run never outlives what it watches.
    ~RunFixture() { owned.reset(); }

    // The fixture's ownership of the run; run is the same object, seen through a plain pointer.
    std::unique_ptr<MachineRun> owned;
};

// Reads a whole file for byte comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as a visible marker rather than as empty, so a compare
    // against an expected header fails with a readable message.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The local time each plotted state is stamped with, in order.
QDateTime g_clock;
// Hands out g_clock and moves it on by 1.5 s, so each state the run stamps lies 1500 ms after the
// one before. From 10:30:25.123 the stamps are 37825.123, 37826.623 and 37828.123 seconds after
// midnight.
QDateTime steppingClock()
{
    QDateTime now = g_clock;
    // The step is taken after the current value is read, so the first stamp is the time the test
    // set.
    g_clock = g_clock.addMSecs(1500);
    return now;
}

// The picture markup the step line carries after the time of the denaturation steps; tests compare
// whole lines, so its exact spacing counts.
const QString kIco1 = QStringLiteral("<br><br><img src=':/Resources/ico-1.png'  /><br><br>");
// The same markup as kIco1 with the other picture, which the step line shows after the final
// extension.
const QString kIco3 = QStringLiteral("<br><br><img src=':/Resources/ico-3.png'  /><br><br>");
// The first line of every data log: five comma-separated columns ending in CR LF, which is written
// even when no state follows it.
const QByteArray kDataLogHeader = "system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r\n";

} // namespace

// Drives MachineRun without a window: each test feeds state reports through a scripted connection
// and checks what the run shows, emits, logs, writes to disk and sends back to the machine.
class MachineRunTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests: registers types and starts catching the run's log.
    void initTestCase();
    // Runs before each test, so that log counts belong to that test alone.
    void init();
    void cleanupTestCase();

    void firstStateShowsLoadingThenTheRun();
    void resetShowsLoadingAndRestartsThePlot();
    // Each _data slot fills the table its test of the same name reads row by row with QFETCH.
    void pcrStepLine_data();
    void pcrStepLine();
    void rampAndHeatBlockStepLines();
    void protocolKindFollowsTheMachine();
    void cycleCountIsTheProtocols_data();
    void cycleCountIsTheProtocols();
    void timesAndProgress_data();
    void timesAndProgress();
    void longRunsCountPastADay_data();
    void longRunsCountPastADay();
    void userCommandsAreReSentUntilTaken_data();
    void userCommandsAreReSentUntilTaken();
    void powerLossAndRecovery_data();
    void powerLossAndRecovery();
    void powerBackTellsHowLongItWasOff();
    void faultShowsOnTheStatusLine();
    void playDuringInitialDenaturation_data();
    void playDuringInitialDenaturation();
    void unplugCheckRunsEveryFourSeconds();
    void unplugCheckAfterOneStaleTick();
    void unplugCheckWhileLoadingTakesFourTicks();
    void pluggedInMachineKeepsItsStatus_data();
    void pluggedInMachineKeepsItsStatus();
    void failedReadIsUnpluggedAtTheNextCheck();
    void alarmSoundsOncePerRun();
    void noAlarmWhenTheFirstStateIsComplete();
    void timeAxisFollowsTheEstimateWhileArmed();
    void timeAxisNeverEndsBeforeAMinute_data();
    void timeAxisNeverEndsBeforeAMinute();
    void firstStateOnlyStartsThePlot();
    void dataFileIsByteExact();
    void dataFileClockCountsOnPastMidnight();
    void equalRunTimesAreEachKept();
    void restartingTwicePlotsEachStateOnce();
    void runTimeGoingBackStartsANewPlot();
    void unwritableDataFileIsReported();
    void machineNameFollowsTheSettings();
    void recordedRunKeepsEveryStateOnDiskOnly();
    void idleMachineIsSavedFromThePage();
    void statesOfATwinWaitForItsKey_data();
    void statesOfATwinWaitForItsKey();
    void idleMachineKeepsTheLastHour_data();
    void idleMachineKeepsTheLastHour();

private:
    // The run's trace lines, for "ALARM" and "NEW VALUE".
    QScopedPointer<LogCapture> m_runLog;
    // One temporary folder for the whole test case; tests that write into it use their own file
    // names, and rows of one test add the data tag, so no test reads another's file.
    QTemporaryDir m_dir;
};

void MachineRunTest::initTestCase()
{
    // ButtonLook is a data column type and a signal argument type, so it must be known to the
    // meta-type system at run time, not only declared.
    qRegisterMetaType<RunStatus::ButtonLook>();
    qRegisterMetaType<Error>();
    // Catches the lines logged under the run's category; tests count "ALARM" and "NEW VALUE" among
    // them.
    m_runLog.reset(new LogCapture("cyclora.run"));
    // Every file path the tests build lies in this folder, so a folder that could not be made
    // fails the whole case at once.
    QVERIFY(m_dir.isValid());
}

void MachineRunTest::init()
{
    // Without this the log counts would add up across tests.
    m_runLog->clear();
}

void MachineRunTest::cleanupTestCase()
{
    // Stops catching the log before the test object goes away.
    m_runLog.reset();
}

void MachineRunTest::firstStateShowsLoadingThenTheRun()
{
    // Before any state the plot has not started.
    RunFixture machine;
    QVERIFY(!machine.run->plotStarted());
    // The makeState arguments, as the data columns below name them: step, cycle, run time, step
    // time, block temperature, lid temperature, then status and fault. The first state after the
    // run is made shows Loading whatever the machine's status is.
    machine.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f, STOPPED));
    QCOMPARE(machine.run->stepText(), QStringLiteral("Loading..."));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Loading"));
    QCOMPARE(machine.run->look(), ButtonLook::Finished);
    QCOMPARE(machine.run->programText(), QStringLiteral("Protocol: New Protocol"));
    QVERIFY(machine.run->plotStarted());

    // The second state shows the machine's real status: Stopped, with the step time of this
    // report, eleven seconds.
    machine.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f, STOPPED));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status:  Stopped"));
    QCOMPARE(machine.run->look(), ButtonLook::Stopped);
    QVERIFY(machine.run->stepText().startsWith(QStringLiteral("Denaturation  00:11<br>")));
    // Showing states sends nothing to the machine.
    QCOMPARE(sentStates(), QList<int>{});
}

void MachineRunTest::resetShowsLoadingAndRestartsThePlot()
{
    RunFixture machine;
    // feedPlotted leaves this state in the series, where a plain first feed only starts the plot.
    machine.feedPlotted(makeState(2, 3, 400, 10, 94.0f, 90.0f));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Running"));
    QCOMPARE(machine.run->series().size(), 1);
    QSignalSpy front(machine.run, &MachineRun::frontRequested);
    QSignalSpy restarted(machine.run, &MachineRun::seriesReset);

    // A reset sends RESET at once, shows Loading, asks for the run's page to come to the front and
    // empties the plot.
    machine.run->reset();
    QCOMPARE(sentStates(), QList<int>{RESET});
    QCOMPARE(machine.run->stepText(), QStringLiteral("Loading..."));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Loading"));
    QCOMPARE(machine.run->look(), ButtonLook::Reset);
    QCOMPARE(front.count(), 1);
    QCOMPARE(restarted.count(), 1);
    QVERIFY(!machine.run->plotStarted());
    QCOMPARE(machine.run->series().size(), 0);
    // With the plot emptied there is no last run time either, so the next state cannot be taken
    // for one going back.
    QCOMPARE(machine.run->lastRunTime(), MachineRun::kNoRunTime);

    // After a reset the first report is still shown as Loading, as after the run was made.
    machine.feed(makeState(1, 0, 0, 0, 30.0f, 90.0f, RESET));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Loading"));
    machine.feed(makeState(1, 0, 0, 0, 30.0f, 90.0f, RESET));
    // The second report shows Running, even though the machine reports RESET; the row "reset, lid
    // ready: waits for play" below shows the same.
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Running"));
}

void MachineRunTest::pcrStepLine_data()
{
    QTest::addColumn<PCRState>("state");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("awaiting");
    // Step 2 with 25 s held: the time, picture and cycle of the protocol's 30.
    QTest::addRow("denaturation holding, cycle 3 of 30")
        << makeState(2, 3, 900, 25, 94.0f, 105.0f) << "Denaturation  00:25" + kIco1 + " cycle 3 of 30" << false;
    // A step time of zero reads as still heating to the step's temperature.
    QTest::addRow("denaturation heating, cycle 3 of 30")
        << makeState(2, 3, 900, 0, 80.0f, 105.0f) << "Denaturation  00:00 (heating)" + kIco1 + " cycle 3 of 30"
        << false;
    // Step 6 shows no cycle count and carries the other picture.
    QTest::addRow("final extension shows no cycle")
        << makeState(6, 31, 3000, 5, 72.0f, 105.0f) << "Final Extension  00:05" + kIco3 << false;
    // The initial denaturation with the block at 40 degrees sets awaitingInitialTemp; at 94
    // degrees it does not.
    QTest::addRow("initial denaturation, block cold")
        << makeState(1, 1, 10, 0, 40.0f, 105.0f) << "Initial Denaturation 00:00 (heating)" + kIco1 + " cycle 1 of 30"
        << true;
    QTest::addRow("initial denaturation, block there")
        << makeState(1, 1, 60, 5, 94.0f, 105.0f) << "Initial Denaturation 00:05" + kIco1 + " cycle 1 of 30" << false;
    // A step number past the protocol's steps gives an empty step line rather than any text.
    QTest::addRow("step past the table") << makeState(9, 0, 60, 5, 94.0f, 105.0f) << QString() << false;
}

void MachineRunTest::pcrStepLine()
{
    QFETCH(PCRState, state);
    QFETCH(QString, line);
    QFETCH(bool, awaiting);
    RunFixture machine;
    // feedPlotted so that the line checked belongs to a state past the loading one.
    machine.feedPlotted(state);
    QCOMPARE(machine.run->stepText(), line);
    // The flag is read from the same state as the line, so both rows of the initial denaturation
    // check it with the line.
    QCOMPARE(machine.run->flags().awaitingInitialTemp, awaiting);
}

void MachineRunTest::rampAndHeatBlockStepLines()
{
    // A heat block of 600 s; the run takes its kind from the protocol the fixture gives the
    // machine.
    RunFixture block(heatBlock(600));
    QCOMPARE(block.run->kind(), TavroProgram::Kind::HeatBlock);
    block.feedPlotted(makeState(2, 0, 200, 150, 50.0f, 50.0f));
    // A step time of 150 s shows as 02:30.
    QCOMPARE(block.run->stepText(), QStringLiteral("Heat Block: 02:30"));

    RunFixture linear(linearRamp());
    QCOMPARE(linear.run->kind(), TavroProgram::Kind::LinearRamp);
    linear.feedPlotted(makeState(2, 4, 200, 3725, 50.0f, 70.0f));
    // A step time of 3725 s, an hour, two minutes and five seconds, shows as 02:05: the line
    // counts minutes and seconds only.
    QCOMPARE(linear.run->stepText(), QStringLiteral("Linear Ramp: 02:05"));
    QCOMPARE(linear.run->programText(), QStringLiteral("Protocol: Ramp"));
}

void MachineRunTest::protocolKindFollowsTheMachine()
{
    RunFixture machine;
    // The default program is a PCR protocol.
    QCOMPARE(machine.run->kind(), TavroProgram::Kind::Pcr);
    // A PCR run waiting for its initial temperature stays waiting through a
    // protocol of another kind: only PCR steps decide it.
    machine.feedPlotted(makeState(1, 1, 10, 0, 40.0f, 90.0f));
    // Step 1 with the block at 40 degrees: waiting for the initial temperature.
    QVERIFY(machine.run->flags().awaitingInitialTemp);

    // Queues a protocol report from the machine; nothing reaches the run until the next poll.
    ScriptedMachine::say(PCR_PROTOCOL, heatBlock(600).protocol());
    machine.connection->poll();
    QCOMPARE(machine.run->kind(), TavroProgram::Kind::HeatBlock);
    // After the poll the kind, step line and protocol name follow the new protocol, and the
    // waiting flag is left as it was.
    machine.feed(makeState(2, 0, 20, 15, 50.0f, 90.0f));
    QCOMPARE(machine.run->stepText(), QStringLiteral("Heat Block: 00:15"));
    QCOMPARE(machine.run->programText(), QStringLiteral("Protocol: Hold"));
    QVERIFY(machine.run->flags().awaitingInitialTemp);

    // A record of no known shape runs as PCR with the PCR form's defaults.
    TavroProgram odd = heatBlock(600);
    // A second copy of the heat block's step gives a record that matches no known kind.
    odd.add_steps()->CopyFrom(odd.steps(0));
    ScriptedMachine::say(PCR_PROTOCOL, odd.protocol());
    machine.connection->poll();
    QCOMPARE(machine.run->kind(), TavroProgram::Kind::Pcr);
    machine.feed(makeState(2, 4, 30, 5, 94.0f, 90.0f));
    // Step 2 of the unknown record reads as PCR's denaturation, counted against the PCR defaults'
    // 30 cycles.
    QCOMPARE(machine.run->stepText(), "Denaturation  00:05" + kIco1 + " cycle 4 of 30");
}

void MachineRunTest::cycleCountIsTheProtocols_data()
{
    QTest::addColumn<quint32>("cycles");
    QTest::addColumn<quint32>("cycle");
    QTest::addColumn<QString>("shown");
    // The first row lies within what the PCR form edits; the other two go past its 99 cycles.
    QTest::addRow("30 cycles") << 30u << 12u << QStringLiteral(" cycle 12 of 30");
    QTest::addRow("more than the form edits") << 150u << 120u << QStringLiteral(" cycle 120 of 150");
    QTest::addRow("a thousand") << 1000u << 195u << QStringLiteral(" cycle 195 of 1000");
}

void MachineRunTest::cycleCountIsTheProtocols()
{
    QFETCH(quint32, cycles);
    QFETCH(quint32, cycle);
    QFETCH(QString, shown);
    // The PCR form edits at most 99 cycles; the step line counts the protocol's own.
    TavroProgram many = TavroProgram::defaultProgram();
    // The cycle count is kept as the time of the cycle step; kPcrCycleStep counts from one, the
    // step list from zero, hence the less one.
    many.mutable_steps(TavroProgram::kPcrCycleStep - 1)->set_time(cycles);
    RunFixture machine(many);
    machine.feedPlotted(makeState(3, cycle, 9000, 5, 60.0f, 90.0f));
    // On failure the message shows the whole step line, not only that its end differed.
    QVERIFY2(machine.run->stepText().endsWith(shown), qPrintable(machine.run->stepText()));
}

void MachineRunTest::timesAndProgress_data()
{
    QTest::addColumn<quint32>("elapsed");
    QTest::addColumn<quint32>("stepTime");
    QTest::addColumn<quint32>("remaining");
    QTest::addColumn<int>("progress");
    // A heat block of 1001 s: at its second step the time left is 1001 less the step time.
    QTest::addRow("run time 0") << 0u << 0u << 1001u << 0;
    // Progress is rounded down: 1000 of 1001 s is 99.9 %, shown as 99.
    QTest::addRow("one second left") << 1000u << 1000u << 1u << 99;
    // Only with nothing left does progress reach 100.
    QTest::addRow("nothing left") << 1001u << 1001u << 0u << 100;
    // Elapsed 90000 s, 500 s into the hold: 501 s left, 90501 in all, and 90000 of 90501 is 99.4
    // %, shown as 99.
    QTest::addRow("a run past a day") << 90000u << 500u << 501u << 99;
}

void MachineRunTest::timesAndProgress()
{
    QFETCH(quint32, elapsed);
    QFETCH(quint32, stepTime);
    QFETCH(quint32, remaining);
    QFETCH(int, progress);
    RunFixture machine(heatBlock(1001));
    // Each state emits timesChanged once, whether or not the times differ from before.
    QSignalSpy times(machine.run, &MachineRun::timesChanged);
    machine.feed(makeState(2, 0, elapsed, stepTime, 50.0f, 50.0f));
    QCOMPARE(times.count(), 1);
    QCOMPARE(machine.run->elapsedSeconds(), elapsed);
    QCOMPARE(machine.run->remainingSeconds(), remaining);
    // The total is always what has passed plus what is left, not the protocol's length.
    QCOMPARE(machine.run->totalSeconds(), elapsed + remaining);
    QCOMPARE(machine.run->progress(), progress);
}

void MachineRunTest::longRunsCountPastADay_data()
{
    QTest::addColumn<quint32>("holdSeconds");
    QTest::addColumn<quint32>("elapsed");
    QTest::addColumn<quint64>("remaining");
    QTest::addColumn<int>("progress");
    // A heat block of 1,500 minutes, one hour in: a whole day is left.
    QTest::addRow("a day left") << 90000u << 3600u << quint64(86400) << 4;
    // Ten minutes in: 89400 s left, and 600 of 90000 is 0.67 %, shown as 0.
    QTest::addRow("more than a day left") << 90000u << 600u << quint64(89400) << 0;
    // A hold of 700000 s, 95200 s in: 604800 s, a week, are left, and progress is 13.6 %, shown as
    // 13.
    QTest::addRow("a week left") << 700000u << 95200u << quint64(604800) << 13;
}

void MachineRunTest::longRunsCountPastADay()
{
    QFETCH(quint32, holdSeconds);
    QFETCH(quint32, elapsed);
    QFETCH(quint64, remaining);
    QFETCH(int, progress);
    RunFixture machine(heatBlock(holdSeconds));
    QSignalSpy alarms(machine.run, &MachineRun::alarmDue);
    QSignalSpy axis(machine.run, &MachineRun::timeAxisChanged);
    // One minute in: the alarm is armed (1 % of the shortest run here).
    machine.feedPlotted(makeState(2, 0, holdSeconds / 100, holdSeconds / 100, 50.0f, 50.0f));
    QVERIFY(machine.run->flags().alarmArmed);

    machine.feed(makeState(2, 0, elapsed, elapsed, 50.0f, 50.0f));
    // The time left is 64-bit, since it can pass what a day's seconds need.
    QCOMPARE(machine.run->remainingSeconds(), remaining);
    QCOMPARE(machine.run->totalSeconds(), quint64(elapsed) + remaining);
    QCOMPARE(machine.run->progress(), progress);
    // A long run far from its end sounds no alarm.
    QCOMPARE(alarms.count(), 0);
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Running"));
    // The plot's time axis runs to the whole run's end.
    QCOMPARE(axis.last().first().toDouble(), double(holdSeconds) + (progress > 1 ? 0.0 : -20.0));
}

void MachineRunTest::userCommandsAreReSentUntilTaken_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<PCRState>("state");
    QTest::addColumn<QList<int>>("sends");
    QTest::addColumn<QString>("status");
    QTest::addColumn<ButtonLook>("look");
    // A state in the cycle step with the lid at 105 degrees, hot enough for the run to go on.
    const PCRState hot = makeState(3, 5, 900, 10, 60.0f, 105.0f, RUNNING);
    // The same state with another status, for the rows where the machine has or has not done what
    // it was told.
    const auto hotWith = [](Status status) { return makeState(3, 5, 900, 10, 60.0f, 105.0f, status); };
    // The state comes twice: what is re-sent goes once a report, for as long as it is not taken.
    QTest::addRow("pause not yet taken") << "pause" << hot << QList<int>{PAUSED, PAUSED, PAUSED} << "Status:  Paused"
                                         << ButtonLook::Paused;
    // Once a report says PAUSED, nothing more is sent.
    QTest::addRow("pause taken") << "pause" << hotWith(PAUSED) << QList<int>{PAUSED} << "Status:  Paused"
                                 << ButtonLook::Paused;
    // A stop not yet taken shows Stopped on the status line while the buttons keep the Running
    // look.
    QTest::addRow("stop not yet taken") << "stop" << hot << QList<int>{STOPPED, STOPPED, STOPPED} << "Status:  Stopped"
                                        << ButtonLook::Running;
    QTest::addRow("stop taken") << "stop" << hotWith(STOPPED) << QList<int>{STOPPED} << "Status:  Stopped"
                                << ButtonLook::Stopped;
    QTest::addRow("running, lid ready: not told to run")
        << "" << hot << QList<int>{} << "Status: Running" << ButtonLook::Running;
    QTest::addRow("finished, lid ready: left finished")
        << "" << hotWith(FINISHED) << QList<int>{} << "Status:  Complete" << ButtonLook::Finished;
    QTest::addRow("stopped on its own, lid ready: left stopped")
        << "" << hotWith(STOPPED) << QList<int>{} << "Status:  Stopped" << ButtonLook::Stopped;
    QTest::addRow("reset, lid ready: waits for play")
        << "" << hotWith(RESET) << QList<int>{} << "Status: Running" << ButtonLook::Running;
    // A machine starting up with the lid ready is told to run once a report.
    QTest::addRow("starting up, lid ready: told to run")
        << "" << hotWith(START_UP) << QList<int>{RUNNING, RUNNING} << "Status: Running" << ButtonLook::Running;
    QTest::addRow("paused on its own, lid ready: told to run")
        << "" << hotWith(PAUSED) << QList<int>{RUNNING, RUNNING} << "Status: Running" << ButtonLook::Running;
    // At 102.9 degrees the lid is not yet ready, so a machine starting up is not told to run.
    QTest::addRow("starting up, lid at 102.9") << "" << makeState(3, 5, 900, 10, 60.0f, 102.9f, START_UP)
                                               << QList<int>{} << "Status: Running" << ButtonLook::Running;
    // Step 7 paused is not told to run, though the lid is hot.
    QTest::addRow("final hold is left alone") << "" << makeState(7, 31, 3000, 10, 20.0f, 105.0f, PAUSED) << QList<int>{}
                                              << "Status: Running" << ButtonLook::Running;
    // Play on a finished machine sends RUNNING once, and the status line still says Complete.
    QTest::addRow("play after the finish runs again")
        << "play" << hotWith(FINISHED) << QList<int>{RUNNING} << "Status:  Complete" << ButtonLook::Finished;
}

void MachineRunTest::userCommandsAreReSentUntilTaken()
{
    QFETCH(QString, command);
    QFETCH(PCRState, state);
    QFETCH(QList<int>, sends);
    QFETCH(QString, status);
    QFETCH(ButtonLook, look);
    RunFixture machine;
    // A cooler copy of the row's state, running, to start the plot with before any command is
    // given.
    PCRState cool = state;
    cool.set_lidtemp(90.0f);
    cool.set_status(RUNNING);
    // With the lid at 90 degrees and the machine running, this first state asks nothing of the
    // machine.
    machine.feedPlotted(cool);
    // Drops whatever the start sent, so sends holds only what follows.
    ScriptedMachine::clearWritten();

    if (command == QLatin1String("pause"))
        machine.run->pause();
    else if (command == QLatin1String("stop"))
        machine.run->stop();
    // Two reports: what is re-sent goes once for each.
    machine.feed(state);
    machine.feed(state);
    // Play comes after the reports, so what it sends is the last entry of sends.
    if (command == QLatin1String("play"))
        machine.run->play();
    QCOMPARE(sentStates(), sends);
    QCOMPARE(machine.run->statusText(), status);
    QCOMPARE(machine.run->look(), look);
}

void MachineRunTest::powerLossAndRecovery_data()
{
    QTest::addColumn<float>("lid");
    QTest::addColumn<int>("resumedWith");
    QTest::addColumn<ButtonLook>("look");
    // Playing shows no look of its own: the buttons stay as the power loss left them.
    QTest::addRow("lid at 103.0 plays") << 103.0f << int(RUNNING) << ButtonLook::Idle;
    // At 102.9 degrees the run is told to start up instead, and the buttons take the Running look.
    QTest::addRow("lid at 102.9 starts up") << 102.9f << int(START_UP) << ButtonLook::Running;
}

void MachineRunTest::powerLossAndRecovery()
{
    QFETCH(float, lid);
    QFETCH(int, resumedWith);
    QFETCH(ButtonLook, look);
    RunFixture machine;
    machine.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 90.0f));
    // Paused by the user before the power goes, so the test can see the power loss clear that
    // flag.
    machine.run->pause();
    ScriptedMachine::clearWritten();

    // A report with NO_POWER: the status line names it, the buttons go Idle, the user's pause is
    // forgotten, and nothing is sent.
    machine.feed(makeState(3, 5, 900, 10, 58.0f, lid, PAUSED, NO_POWER));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status:  [No Power: check the machine's power supply]"));
    QCOMPARE(machine.run->look(), ButtonLook::Idle);
    QVERIFY(!machine.run->flags().pausedByUser);
    QVERIFY(machine.run->flags().powerLost);
    QCOMPARE(sentStates(), QList<int>{});

    // The first report without the fault resumes the run once, with the state the lid temperature
    // calls for.
    machine.feed(makeState(3, 5, 900, 10, 58.0f, lid, PAUSED, NO_ERROR));
    QCOMPARE(sentStates(), QList<int>{resumedWith});
    // The rest of the note holds a length of time taken from the real clock, so only its start is
    // compared.
    QVERIFY2(machine.run->statusText().startsWith(QStringLiteral("Status: Running (power was off for ")),
             qPrintable(machine.run->statusText()));
    QCOMPARE(machine.run->look(), look);
    QVERIFY(!machine.run->flags().powerLost);
}

void MachineRunTest::powerBackTellsHowLongItWasOff()
{
    RunFixture machine;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    // The run reads the time from this clock, which the loop below moves on by hand.
    machine.run->setClock([&now] { return now; });
    QSignalSpy restored(machine.run, &MachineRun::powerRestored);
    machine.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 105.0f));

    // The supply goes for three minutes and twelve seconds, reported every second.
    for (int second = 0; second <= 192; ++second) {
        machine.feed(makeState(3, 5, 900, 10, 58.0f, 105.0f, PAUSED, NO_POWER));
        now = now.addSecs(1);
    }
    QCOMPARE(machine.run->fault(), NO_POWER);
    QCOMPARE(restored.size(), 0);
    // 193 s shows as 0:03:13; powerRestored carries the same 193 s and true, as the note says the
    // run resumed.
    machine.feed(makeState(3, 5, 900, 10, 58.0f, 105.0f, PAUSED));
    const QString note = QStringLiteral(" (power was off for 0:03:13; the run resumed)");
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Running") + note);
    QCOMPARE(machine.run->powerOutageNote(), note);
    QCOMPARE(machine.run->fault(), NO_ERROR);
    // A notice tone: neither plain nor a fault.
    QCOMPARE(machine.run->statusTone(), MachineRun::StatusTone::Notice);
    QCOMPARE(restored.size(), 1);
    QCOMPARE(restored.first().at(0).value<quint64>(), quint64(193));
    QCOMPARE(restored.first().at(1).toBool(), true);

    // The note stays with the run, through a fault and to its end; it is told once.
    now = now.addSecs(1);
    // A fault while the note stands: the fault's text comes first and the note follows.
    machine.feed(makeState(4, 5, 901, 1, 72.0f, 105.0f, RUNNING, SLOW_BLOCK_HEATER));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status:  [Block Heater Error: start the run again]") + note);
    QCOMPARE(machine.run->statusTone(), MachineRun::StatusTone::Fault);
    machine.feed(makeState(7, 0, 2000, 0, 10.0f, 105.0f, FINISHED));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status:  Complete") + note);
    // The note is told by one powerRestored only, though it is still shown.
    QCOMPARE(restored.size(), 1);

    // The next run starts without it.
    machine.run->reset();
    machine.feedPlotted(makeState(1, 1, 5, 0, 30.0f, 105.0f, RUNNING));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Running"));
    QCOMPARE(machine.run->statusTone(), MachineRun::StatusTone::Plain);
}

void MachineRunTest::faultShowsOnTheStatusLine()
{
    RunFixture machine;
    QSignalSpy faults(machine.run, &MachineRun::faultChanged);
    // While loading the status line shows no fault.
    machine.feed(makeState(3, 5, 900, 10, 60.0f, 90.0f, RUNNING, SLOW_LID_HEATER));
    QCOMPARE(machine.run->fault(), NO_ERROR);
    machine.feed(makeState(3, 5, 901, 11, 60.0f, 90.0f, RUNNING, SLOW_LID_HEATER));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status:  [Lid Heater Error: start the run again]"));
    QCOMPARE(machine.run->fault(), SLOW_LID_HEATER);
    QCOMPARE(machine.run->statusTone(), MachineRun::StatusTone::Fault);
    // A fault reported again emits nothing new: one faultChanged so far.
    machine.feed(makeState(3, 5, 902, 12, 60.0f, 90.0f, RUNNING, SLOW_LID_HEATER));
    QCOMPARE(faults.size(), 1);

    // The fault clears with the first report without it, the tone turns plain, and faultChanged is
    // sent a second time.
    machine.feed(makeState(3, 5, 903, 13, 60.0f, 90.0f, RUNNING));
    QCOMPARE(machine.run->fault(), NO_ERROR);
    QCOMPARE(machine.run->statusTone(), MachineRun::StatusTone::Plain);
    QCOMPARE(faults.size(), 2);

    // An unplugged machine's status line says so, and no fault.
    machine.feed(makeState(3, 5, 904, 14, 60.0f, 90.0f, RUNNING, HIGH_LID_TEMPERATURE));
    QCOMPARE(machine.run->fault(), HIGH_LID_TEMPERATURE);
    // The read fails at the next poll, and the check then shows the machine unplugged.
    ScriptedMachine::unplug();
    machine.connection->poll();
    machine.run->checkUnplugged();
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: USB unplugged"));
    QCOMPARE(machine.run->fault(), NO_ERROR);
    // Going unplugged clears the fault: the fourth faultChanged.
    QCOMPARE(faults.size(), 4);
}

void MachineRunTest::playDuringInitialDenaturation_data()
{
    QTest::addColumn<float>("block");
    QTest::addColumn<float>("lid");
    QTest::addColumn<int>("sends");
    // Block cold and lid not ready: play starts the machine up.
    QTest::addRow("block cold, lid cold") << 40.0f << 102.9f << int(START_UP);
    // Block at the denaturation temperature: play runs at once, with the lid still cold.
    QTest::addRow("block there, lid cold") << 94.0f << 80.0f << int(RUNNING);
}

void MachineRunTest::playDuringInitialDenaturation()
{
    QFETCH(float, block);
    QFETCH(float, lid);
    QFETCH(int, sends);
    RunFixture machine;
    // A stopped machine in the initial denaturation; play is pressed after it is plotted.
    machine.feedPlotted(makeState(1, 1, 30, 0, block, lid, STOPPED));
    ScriptedMachine::clearWritten();
    machine.run->play();
    QCOMPARE(sentStates(), QList<int>{sends});
}

void MachineRunTest::unplugCheckRunsEveryFourSeconds()
{
    // No fixture here, so the timer is as the run set it up.
    ScriptedConnection machine;
    MachineRun run(machine.connection.get());
    QVERIFY(run.unplugTimer()->isActive());
    // Four seconds, repeating.
    QCOMPARE(run.unplugTimer()->interval(), 4000);
    QVERIFY(!run.unplugTimer()->isSingleShot());
}

void MachineRunTest::unplugCheckAfterOneStaleTick()
{
    RunFixture machine;
    machine.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 90.0f));
    // A report came since the run was made, so the first check finds the machine there.
    machine.run->checkUnplugged(); // the run time moved since the run was made
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Running"));
    // No report since the last check: unplugged, and the buttons go Idle.
    machine.run->checkUnplugged();
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: USB unplugged"));
    QCOMPARE(machine.run->look(), ButtonLook::Idle);

    // A new report brings the status back.
    machine.feed(makeState(3, 5, 904, 14, 60.0f, 90.0f));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Running"));
    machine.run->checkUnplugged();
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: Running"));
}

void MachineRunTest::unplugCheckWhileLoadingTakesFourTicks()
{
    RunFixture machine;
    // Shows Loading without any state.
    machine.run->loadingAlert();
    // Three checks still show Loading; the fourth finds the machine unplugged.
    for (int tick = 1; tick <= 3; ++tick) {
        machine.run->checkUnplugged();
        QVERIFY2(machine.run->statusText() == QLatin1String("Status: Loading"), qPrintable(QString::number(tick)));
    }
    machine.run->checkUnplugged();
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: USB unplugged"));
}

void MachineRunTest::pluggedInMachineKeepsItsStatus_data()
{
    // A machine whose run time stands still by design, reporting each second.
    QTest::addColumn<int>("status");
    // The run time of a state held the whole test.
    QTest::addColumn<quint32>("runTime");
    QTest::addColumn<bool>("pausedByUser");
    QTest::addColumn<QString>("statusLine");
    QTest::addColumn<ButtonLook>("look");
    QTest::addRow("finished") << int(FINISHED) << 5400u << false << QStringLiteral("Status:  Complete")
                              << ButtonLook::Finished;
    QTest::addRow("paused") << int(PAUSED) << 1200u << true << QStringLiteral("Status:  Paused") << ButtonLook::Paused;
    QTest::addRow("stopped") << int(STOPPED) << 1200u << false << QStringLiteral("Status:  Stopped")
                             << ButtonLook::Stopped;
    // A machine that never ran: run time 0, stopped.
    QTest::addRow("idle") << int(STOPPED) << 0u << false << QStringLiteral("Status:  Stopped") << ButtonLook::Stopped;
}

void MachineRunTest::pluggedInMachineKeepsItsStatus()
{
    QFETCH(int, status);
    QFETCH(quint32, runTime);
    QFETCH(bool, pausedByUser);
    QFETCH(QString, statusLine);
    QFETCH(ButtonLook, look);
    RunFixture machine(heatBlock(5400));
    // The same report over and over, the run time never moving.
    const PCRState state = makeState(2, 0, runTime, runTime, 25.0f, 30.0f, static_cast<Status>(status));
    machine.feedPlotted(state);
    if (pausedByUser) {
        machine.run->pause();
        // The machine's PAUSED report comes after the user's pause, so the run knows the pause as
        // the user's own.
        machine.feed(state);
    }
    QCOMPARE(machine.run->statusText(), statusLine);
    QSignalSpy statusChanges(machine.run, &MachineRun::statusTextChanged);
    QSignalSpy lookChanges(machine.run, &MachineRun::lookChanged);

    // Four seconds of reports between checks, for a minute.
    for (int tick = 0; tick < 15; ++tick) {
        for (int second = 0; second < 4; ++second)
            machine.feed(state);
        machine.run->checkUnplugged();
        QCOMPARE(machine.run->statusText(), statusLine);
        QCOMPARE(machine.run->look(), look);
    }
    // Neither the status line nor the look changed even once: reports that come count, moving run
    // time or not.
    QCOMPARE(statusChanges.size(), 0);
    QCOMPARE(lookChanges.size(), 0);

    // Reports that stop coming are another matter.
    machine.run->checkUnplugged();
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: USB unplugged"));
    QCOMPARE(machine.run->look(), ButtonLook::Idle);
}

void MachineRunTest::failedReadIsUnpluggedAtTheNextCheck()
{
    RunFixture machine;
    machine.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 90.0f));
    // A report came since the last check, and then the cable came out.
    ScriptedMachine::unplug();
    machine.connection->poll();
    // After the failed poll the connection is closed.
    QVERIFY(!machine.connection->isConnected());
    // One check is enough: a closed connection is unplugged even with a report since the last
    // check.
    machine.run->checkUnplugged();
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status: USB unplugged"));
    QCOMPARE(machine.run->look(), ButtonLook::Idle);
}

void MachineRunTest::alarmSoundsOncePerRun()
{
    RunFixture machine(heatBlock(1000));
    QSignalSpy alarms(machine.run, &MachineRun::alarmDue);
    QSignalSpy front(machine.run, &MachineRun::frontRequested);
    // 500 of 1000 s, 50 %: the alarm is armed but not yet due.
    machine.feedPlotted(makeState(2, 0, 500, 500, 50.0f, 50.0f));
    QVERIFY(machine.run->flags().alarmArmed);
    QCOMPARE(alarms.count(), 0);

    // At 100 % the alarm is due: one alarmDue, one request for the page to come to the front, one
    // "ALARM" line, and the alarm disarmed.
    machine.feed(makeState(2, 0, 1000, 1000, 50.0f, 50.0f));
    QCOMPARE(alarms.count(), 1);
    QCOMPARE(front.count(), 1);
    QCOMPARE(m_runLog->lines().count(QStringLiteral("ALARM")), 1);
    QVERIFY(!machine.run->flags().alarmArmed);

    // The finished run keeps reporting 100 %: no second alarm.
    machine.feed(makeState(2, 0, 1000, 1000, 50.0f, 50.0f, FINISHED));
    machine.feed(makeState(2, 0, 1000, 1000, 50.0f, 50.0f, FINISHED));
    QCOMPARE(alarms.count(), 1);

    // A reset lets the next run sound it again.
    machine.run->reset();
    machine.feedPlotted(makeState(2, 0, 10, 10, 50.0f, 50.0f));
    machine.feed(makeState(2, 0, 20, 20, 50.0f, 50.0f));
    machine.feed(makeState(2, 0, 1000, 1000, 50.0f, 50.0f));
    QCOMPARE(alarms.count(), 2);
    QCOMPARE(m_runLog->lines().count(QStringLiteral("ALARM")), 2);
}

void MachineRunTest::noAlarmWhenTheFirstStateIsComplete()
{
    RunFixture machine(heatBlock(1000));
    QSignalSpy alarms(machine.run, &MachineRun::alarmDue);
    // The first state is already at 100 % and finished: the alarm was never armed, so none sounds.
    machine.feedPlotted(makeState(2, 0, 1000, 1000, 50.0f, 50.0f, FINISHED));
    QCOMPARE(machine.run->statusText(), QStringLiteral("Status:  Complete"));
    QCOMPARE(machine.run->progress(), 100);
    QCOMPARE(alarms.count(), 0);
    QCOMPARE(m_runLog->lines().count(QStringLiteral("ALARM")), 0);
}

void MachineRunTest::timeAxisFollowsTheEstimateWhileArmed()
{
    RunFixture machine(heatBlock(1000));
    QSignalSpy axis(machine.run, &MachineRun::timeAxisChanged);
    // 100 of 1000 s arms the alarm, and the axis ends 20 s short: 1000 less 20 is 980.
    machine.feed(makeState(2, 0, 100, 100, 50.0f, 50.0f)); // 10 %: arms; the plot starts short of the end
    QCOMPARE(axis.count(), 1);
    QCOMPARE(axis.last().first().toDouble(), 1000.0 - 20.0);
    // The axis follows progress in whole percents: at the same 10 % no new axis is sent.
    machine.feed(makeState(2, 0, 101, 101, 50.0f, 50.0f)); // still 10 %
    QCOMPARE(axis.count(), 1);
    // 250 s elapsed, 100 s into the 1000 s hold: 900 s left, so the axis runs to 250 plus 900,
    // 1150.
    machine.feed(makeState(2, 0, 250, 100, 50.0f, 50.0f)); // 20 %
    QCOMPARE(axis.count(), 2);
    QCOMPARE(axis.last().first().toDouble(), 1150.0);
}

void MachineRunTest::timeAxisNeverEndsBeforeAMinute_data()
{
    QTest::addColumn<quint32>("holdSeconds");
    QTest::addColumn<double>("axisEnd");
    // A hold of 0 s leaves nothing to run; the axis still ends at a minute.
    QTest::addRow("nothing left to run") << 0u << 60.0;
    QTest::addRow("estimate under the shortfall") << 10u << 60.0;
    // 70 less 20 is 50, under a minute, so the axis ends at 60.
    QTest::addRow("estimate less the shortfall under a minute") << 70u << 60.0;
    // 81 less 20 is 61, past a minute, so the axis ends there.
    QTest::addRow("estimate less the shortfall just over a minute") << 81u << 61.0;
}

void MachineRunTest::timeAxisNeverEndsBeforeAMinute()
{
    QFETCH(quint32, holdSeconds);
    QFETCH(double, axisEnd);
    RunFixture machine(heatBlock(holdSeconds));
    QSignalSpy axis(machine.run, &MachineRun::timeAxisChanged);
    // Run time 0: the axis is the whole estimate, the hold, less 20 s, and never under 60.
    machine.feed(makeState(2, 0, 0, 0, 50.0f, 50.0f));
    QCOMPARE(axis.count(), 1);
    QCOMPARE(axis.last().first().toDouble(), axisEnd);
}

void MachineRunTest::firstStateOnlyStartsThePlot()
{
    RunFixture machine;
    QSignalSpy appended(machine.run, &MachineRun::seriesAppended);
    // The first state starts the plot but puts nothing in the series; seriesAppended is still
    // sent, and one "NEW VALUE" line is logged.
    machine.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f));
    QVERIFY(machine.run->plotStarted());
    QCOMPARE(machine.run->series().size(), 0);
    QCOMPARE(appended.count(), 1);
    QCOMPARE(m_runLog->lines().count(QStringLiteral("NEW VALUE")), 1);

    const QString file = m_dir.filePath("first.csv");
    // With nothing in the series the data log is its header alone.
    QVERIFY(machine.run->writeDataFile(file));
    QCOMPARE(readFile(file), kDataLogHeader);

    // The second state is the first in the series; it sends seriesAppended again but logs no
    // further "NEW VALUE".
    machine.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f));
    QCOMPARE(machine.run->series().size(), 1);
    QCOMPARE(appended.count(), 2);
    QCOMPARE(m_runLog->lines().count(QStringLiteral("NEW VALUE")), 1);
}

void MachineRunTest::dataFileIsByteExact()
{
    RunFixture machine;
    // 10:30:25.123 is 37825.123 s after midnight.
    g_clock = QDateTime(QDate(2024, 3, 1), QTime(10, 30, 25, 123));
    // Each state takes the clock's next time, 1.5 s after the one before.
    machine.run->setClock(&steppingClock);
    // The first state only starts the plot, so its time, 37825.123, is not in the log.
    machine.feed(makeState(2, 3, 359, 10, 94.0f, 105.0f));
    // The block and lid temperatures, and then the probe's, fill the three temperature columns.
    PCRState state = makeState(2, 3, 360, 11, 94.5f, 104.75f);
    state.set_probetemp(93.25f);
    machine.feed(state);
    state = makeState(2, 3, 361, 12, 94.3f, 105.0f);
    state.set_probetemp(94.3f);
    machine.feed(state);

    const QString file = m_dir.filePath("run.csv");
    QVERIFY(machine.run->writeDataFile(file));
    // Columns are written with six decimals from the floats: 94.3 prints as 94.300003, since a
    // float holds the nearest value, while 94.5, 104.75 and 93.25 are exact.
    QCOMPARE(readFile(file), kDataLogHeader + "37826.623000,360.000000,94.500000,104.750000,93.250000\r\n"
                                              "37828.123000,361.000000,94.300003,105.000000,94.300003\r\n");

    // Writing again replaces the file rather than adding to it.
    QVERIFY(machine.run->writeDataFile(file));
    // The header and two states, three line ends: the second write replaced the first.
    QCOMPARE(readFile(file).count("\r\n"), 3);
    // An empty path is not written.
    QVERIFY(!machine.run->writeDataFile(QString()));
}

void MachineRunTest::dataFileClockCountsOnPastMidnight()
{
    // A run that starts before midnight and goes on for two days.
    RunFixture machine;
    // 23:59:57 is 86397 s after midnight; the first state, which only starts the plot, takes that
    // time.
    g_clock = QDateTime(QDate(2024, 3, 1), QTime(23, 59, 57, 0));
    machine.run->setClock(&steppingClock);
    // Four states at 1.5 s apart: the three plotted ones are stamped 86398.5, 86400.0 and 86401.5.
    for (quint32 second = 0; second < 4; ++second)
        machine.feed(makeState(2, 3, 100 + second, 10, 94.0f, 105.0f));
    // Two days later, at 1.25 s past midnight.
    g_clock = QDateTime(QDate(2024, 3, 3), QTime(0, 0, 1, 250));
    // Run time leaps ahead to 200000 s; only going back starts a new plot, so this state lands in
    // the same series.
    machine.feed(makeState(2, 3, 200000, 10, 94.0f, 105.0f));
    // The clock counts seconds from the midnight of the first state's day, on past each midnight:
    // two days and 1.25 s is 172801.25.
    QCOMPARE(machine.run->series().clockTimes(), (QVector<double>{86398.5, 86400.0, 86401.5, 2 * 86400.0 + 1.25}));
}

void MachineRunTest::equalRunTimesAreEachKept()
{
    RunFixture machine;
    // Four reports with the same run time: the first starts the plot and the other three are each
    // kept.
    for (int i = 0; i < 4; ++i)
        machine.feed(makeState(3, 5, 900, 10, 60.0f, 105.0f, PAUSED));
    QCOMPARE(machine.run->series().size(), 3);
    // Equal run times neither merge nor start a new plot.
    QCOMPARE(machine.run->series().runTimes(), QVector<double>(3, 900.0));
}

void MachineRunTest::restartingTwicePlotsEachStateOnce()
{
    RunFixture machine;
    // Two restarts before any state; the first state after them still only starts the plot.
    machine.run->restartPlot();
    machine.run->restartPlot();
    QSignalSpy appended(machine.run, &MachineRun::seriesAppended);
    machine.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f));
    machine.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f));
    // Two states, one in the series and two seriesAppended: nothing is plotted twice.
    QCOMPARE(machine.run->series().size(), 1);
    QCOMPARE(appended.count(), 2);
}

void MachineRunTest::runTimeGoingBackStartsANewPlot()
{
    RunFixture machine;
    QSignalSpy restarted(machine.run, &MachineRun::seriesReset);
    machine.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f));
    machine.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f));
    machine.feed(makeState(2, 3, 402, 12, 94.0f, 105.0f));
    // Three states: the first only started the plot.
    QCOMPARE(machine.run->series().size(), 2);
    QCOMPARE(machine.run->lastRunTime(), 402u);
    QCOMPARE(restarted.count(), 0);

    // Run time goes back from 402 to 5, so a new plot starts: one seriesReset and an empty series.
    machine.feed(makeState(1, 1, 5, 0, 30.0f, 60.0f));
    QCOMPARE(restarted.count(), 1);
    QCOMPARE(machine.run->series().size(), 0);
    // The state that restarted the plot started the new one.
    QVERIFY(machine.run->plotStarted());

    machine.feed(makeState(1, 1, 6, 0, 31.0f, 60.0f));
    machine.feed(makeState(1, 1, 7, 0, 32.0f, 60.0f));
    // The states after the restart fill the new series.
    QCOMPARE(machine.run->series().runTimes(), (QVector<double>{6.0, 7.0}));
    QCOMPARE(restarted.count(), 1);
}

void MachineRunTest::unwritableDataFileIsReported()
{
    RunFixture machine;
    // A folder path cannot be written as a file.
    QVERIFY(!machine.run->writeDataFile(m_dir.path()));
    // The failure logs exactly one line, naming the data log.
    QCOMPARE(m_runLog->lines().size(), 1);
    QVERIFY(m_runLog->lines().first().startsWith(QStringLiteral("Cannot write the data log")));
}

void MachineRunTest::machineNameFollowsTheSettings()
{
    // The name the fixture's machine starts with.
    RunFixture machine(TavroProgram::defaultProgram(), QStringLiteral("Bench A"));
    QCOMPARE(machine.run->machineName(), QStringLiteral("Bench A"));
    QSignalSpy named(machine.run, &MachineRun::machineNameChanged);
    MachineSettings settings;
    settings.set_machinename("Bench B");
    settings.set_firmwaremajorversion(1);
    settings.set_firmwareminorversion(10);
    // Machine settings with another name; the name reaches the run at the next poll.
    ScriptedMachine::say(MACHINE_SETTINGS, settings);
    machine.connection->poll();
    QCOMPARE(named.count(), 1);
    QCOMPARE(named.first().first().toString(), QStringLiteral("Bench B"));
    // One machineNameChanged, carrying the new name, which the run now reports.
    QCOMPARE(machine.run->machineName(), QStringLiteral("Bench B"));
}

void MachineRunTest::recordedRunKeepsEveryStateOnDiskOnly()
{
    RunFixture machine;
    // A recorder with its own history file, so the states go to disk.
    RunRecorder recorder(m_dir.filePath("burst.sqlite"));
    QVERIFY(recorder.isRecording());
    // The run hands each state to the recorder under this serial and device path.
    machine.run->setRecorder(&recorder, QStringLiteral("SIM-BURST"), QStringLiteral("/dev/hidraw0"));

    // A burst of states, as a fast machine's queued reports arrive in one poll.
    constexpr quint32 kStates = 3000;
    // Three thousand reports in one queue: run time counts them, the cycle goes up every hundred,
    // and the block temperature goes round 35 values.
    for (quint32 t = 0; t < kStates; ++t) {
        const PCRState state = makeState(2, 1 + t / 100, t, t % 100, 60.0f + float(t % 35), 105.0f);
        ScriptedMachine::say(CURRENT_STATE, state);
    }
    // A single poll takes in the whole queue.
    machine.connection->poll();

    const QVector<RecordedState> recorded = recorder.machineRunStates(QStringLiteral("SIM-BURST"));
    // Every state reaches the recorder, the last at run time 2999, with nothing left to write.
    QCOMPARE(recorded.size(), int(kStates));
    QCOMPARE(recorded.last().runTime, kStates - 1);
    QCOMPARE(recorder.unwrittenStateCount(), 0);

    // The page keeps only what it draws, from the run's start (the first state
    // only started the plot, though a rebuild from the record brings it back)
    // to its latest state.
    const RunEnvelope &plotted = machine.run->envelope();
    // A recorded run puts nothing in the series; the page draws from the envelope instead.
    QCOMPARE(machine.run->series().size(), 0);
    // At least the 2999 states after the first.
    QVERIFY(plotted.stateCount() >= qint64(kStates - 1));
    // However many states come, the envelope holds at most kColumns columns.
    QVERIFY(plotted.columnCount() <= RunEnvelope::kColumns);
    // The envelope starts at the run's start, within the first second.
    QVERIFY(plotted.point(0).x() <= 1.0);
    // And ends at the last state's run time, 2999.
    QCOMPARE(plotted.point(plotted.size() - 1).x(), double(kStates - 1));

    // Save Data reads the record: every state, the first one too.
    const QString file = m_dir.filePath("burst.csv");
    // The data log is written from the record, not from the page.
    QVERIFY(machine.run->writeDataFile(file));
    const QList<QByteArray> lines = readFile(file).split('\n');
    // The header, 3000 states and the empty piece after the last line end: 3002 pieces.
    QCOMPARE(lines.size(), int(kStates) + 2);
    // The first state is written too: run time 0, block 60 degrees, lid 105.
    QVERIFY(lines.at(1).contains(",0.000000,60.000000,105.000000,"));
    // The last line holds run time 2999.
    QVERIFY(lines.at(int(kStates)).contains(QByteArray::number(kStates - 1) + ".000000,"));
}

void MachineRunTest::idleMachineIsSavedFromThePage()
{
    // A machine that has not run since the program started: the run history
    // holds nothing of it, so Save Data writes what the page plotted.
    RunFixture machine;
    // A history that records, but which this idle machine puts nothing in.
    RunRecorder recorder(m_dir.filePath("idle.sqlite"));
    QVERIFY(recorder.isRecording());
    machine.run->setRecorder(&recorder, QStringLiteral("SIM-IDLE"), QStringLiteral("/dev/hidraw0"));
    // Four stopped states at run time 0 in step 0, the block warming one degree a state.
    for (quint32 t = 0; t < 4; ++t)
        machine.feed(makeState(0, 0, 0, 0, 25.0f + float(t), 30.0f, STOPPED));
    // An idle machine's states do not enter the run history.
    QVERIFY(recorder.machineRunStates(QStringLiteral("SIM-IDLE")).isEmpty());

    const QString file = m_dir.filePath("idle.csv");
    // With nothing recorded, the data log comes from the page's own series.
    QVERIFY(machine.run->writeDataFile(file));
    const QList<QByteArray> lines = readFile(file).split('\n');
    // The header, the three states after the one that started the plot, and the
    // last line's end.
    QCOMPARE(lines.size(), 5);
    // The first plotted state is the second fed, at 26 degrees; the first, at 25, only started the
    // plot.
    QVERIFY(lines.at(1).contains(",26.000000,30.000000,"));
    // The last plotted state, at 28 degrees.
    QVERIFY(lines.at(3).contains(",28.000000,30.000000,"));
}

void MachineRunTest::statesOfATwinWaitForItsKey_data()
{
    QTest::addColumn<bool>("nameComes");
    // The machine tells its name after three states.
    QTest::addRow("until it tells its name") << true;
    // The machine never tells its name, and the run goes by the device path once waiting is over.
    QTest::addRow("until waiting has lasted long enough, then by its attachment") << false;
}

void MachineRunTest::statesOfATwinWaitForItsKey()
{
    QFETCH(bool, nameComes);
    // A file of its own for each row, so the second row does not find the first row's run.
    const QString path = m_dir.filePath(QStringLiteral("twins-%1.sqlite").arg(nameComes));
    {
        // Two machines with one serial: keys SIM-TWIN and SIM-TWIN#2, named Bench A and Bench B,
        // at hidraw0 and hidraw1.
        RunDatabase database(path);
        // The block closes the database before the recorder opens the same file.
        QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
        QVERIFY(database.keepMachines({{"SIM-TWIN", "SIM-TWIN", "Bench A", "/dev/hidraw0"},
                                       {"SIM-TWIN#2", "SIM-TWIN", "Bench B", "/dev/hidraw1"}}));
    }
    QDateTime now(QDate(2024, 5, 6), QTime(9, 0), Qt::UTC);
    const auto clock = [&now] { return now; };
    // The recorder stamps the states by the same hand-moved clock as the run.
    RunRecorder recorder(path, clock);
    // A machine that has not yet told its name, attached where its twin B was.
    RunFixture machine(TavroProgram::defaultProgram(), QString());
    machine.run->setClock(clock);
    // Same serial as both twins, at twin B's device path.
    machine.run->setRecorder(&recorder, QStringLiteral("SIM-TWIN"), QStringLiteral("/dev/hidraw1"));

    const QDateTime first = now;
    // Three states when the name comes, else kNameWaitSeconds states, one a second.
    const int waiting = nameComes ? 3 : int(MachineKeys::kNameWaitSeconds);
    for (int second = 0; second < waiting; ++second) {
        machine.feed(makeState(1, 1, quint32(second), 0, 40.0f, 105.0f));
        now = now.addSecs(1);
    }
    // While the key is unknown the run has no key, and nothing is recorded under twin B.
    QVERIFY(machine.run->machineKey().isEmpty());
    QVERIFY(recorder.machineRunStates(QStringLiteral("SIM-TWIN#2")).isEmpty());
    if (nameComes) {
        MachineSettings settings;
        settings.set_machinename("Bench B");
        settings.set_firmwaremajorversion(1);
        settings.set_firmwareminorversion(10);
        // The name Bench B picks out the second twin's key.
        ScriptedMachine::say(MACHINE_SETTINGS, settings);
        machine.connection->poll();
    } else {
        // One state more once waiting has lasted kNameWaitSeconds: the run then keys the machine
        // by its path, hidraw1, which is twin B's.
        machine.feed(makeState(1, 1, quint32(waiting), 0, 40.0f, 105.0f));
        now = now.addSecs(1);
    }
    // Either way the key is twin B's.
    QCOMPARE(machine.run->machineKey(), QStringLiteral("SIM-TWIN#2"));
    machine.feed(makeState(1, 1, 60, 0, 41.0f, 105.0f));

    // Every state is in the run, each with the time it came.
    const QVector<RecordedState> recorded = recorder.machineRunStates(QStringLiteral("SIM-TWIN#2"));
    // The waiting states are kept and recorded once the key is known: three plus the last one when
    // the name comes, else the waiting ones, the one that settled the key and the last one.
    QCOMPARE(recorded.size(), waiting + (nameComes ? 1 : 2));
    // The held states keep the times they came, one second apart, not the time the key became
    // known.
    QCOMPARE(recorded.first().clockTime, first);
    QCOMPARE(recorded.at(1).clockTime, first.addSecs(1));
    QCOMPARE(recorded.last().runTime, 60u);
    // Nothing goes under the first twin's key.
    QVERIFY(recorder.machineRunStates(QStringLiteral("SIM-TWIN")).isEmpty());
}

void MachineRunTest::idleMachineKeepsTheLastHour_data()
{
    QTest::addColumn<bool>("historyUsable");
    // States of a run first (with no usable history the page keeps them), then
    // states of an idle machine, this many seconds apart on the page's clock.
    QTest::addColumn<int>("runStates");
    QTest::addColumn<int>("idleStates");
    QTest::addColumn<double>("secondsApart");
    // What Save Data writes: the run's states from the recorder (run times 0
    // to this less one), else the newest idle states the page kept.
    QTest::addColumn<int>("savedRun");
    QTest::addColumn<int>("savedIdle");
    // 5000 states a second apart: the last hour is 3600 of them.
    QTest::addRow("a report a second") << true << 0 << 5000 << 1.0 << 0 << 3600;
    // 12000 states 10 ms apart, two minutes in all, are still cut to 3600.
    QTest::addRow("a fast machine: an hour's worth of reports") << true << 0 << 12000 << 0.01 << 0 << 3600;
    // 1000 states ten seconds apart: the newest is at 9990 s, and those from 6390 s on, 361 of
    // them, lie within the hour.
    QTest::addRow("a report every ten seconds: the last hour") << true << 0 << 1000 << 10.0 << 0 << 361;
    // The recorder keeps the run in memory while the history cannot take it;
    // the page keeps only the last hour outside it.
    QTest::addRow("no usable history: the run from the recorder") << false << 300 << 5000 << 1.0 << 301 << 0;
}

void MachineRunTest::idleMachineKeepsTheLastHour()
{
    QFETCH(bool, historyUsable);
    QFETCH(int, runStates);
    QFETCH(int, idleStates);
    QFETCH(double, secondsApart);
    QFETCH(int, savedRun);
    QFETCH(int, savedIdle);

    RunFixture machine;
    // A plain file named like a folder, so no history can be made under it.
    QFile blocker(m_dir.filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Each row that records gets its own file, named by its data tag.
    const QString history = historyUsable
                                ? m_dir.filePath(QStringLiteral("idle-%1.sqlite").arg(QTest::currentDataTag()))
                                : m_dir.filePath("not-a-folder/history.sqlite");
    RunRecorder recorder(history);
    // Only a path that can be made records.
    QCOMPARE(recorder.isRecording(), historyUsable);
    machine.run->setRecorder(&recorder, QStringLiteral("SIM-IDLE"), QStringLiteral("/dev/hidraw0"));
    qint64 tick = 0;
    // Each call moves the clock by secondsApart, starting from the hour set here.
    machine.run->setClock([&tick, secondsApart] {
        return QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC)
            .addMSecs(qint64(double(tick++) * secondsApart * 1000));
    });

    // The run time counts every state, so that each row of the data log says which state it is.
    const int total = runStates + idleStates;
    int said = 0;
    for (int i = 0; i < total; ++i) {
        // Run states are RUNNING, the first state after them FINISHED when there was a run, and
        // every other one STOPPED.
        const Status status = i < runStates ? RUNNING : i == runStates && runStates > 0 ? FINISHED : STOPPED;
        // Run time is the state's index.
        ScriptedMachine::say(CURRENT_STATE, makeState(2, 1, quint32(i), 0, 25.0f, 30.0f, status));
        // Polls after every half of kMaxReportsPerPoll reports, so no queue reaches that many
        // before a poll takes it in.
        if (++said == TavroConnection::kMaxReportsPerPoll / 2) {
            machine.connection->poll();
            said = 0;
        }
    }
    // Takes in what is left in the queue.
    machine.connection->poll();
    // The series holds no more than the run's states and a quarter beyond kOutsideRunStates of the
    // idle ones.
    QVERIFY2(machine.run->series().size() <= runStates + MachineRun::kOutsideRunStates * 5 / 4,
             qPrintable(QString::number(machine.run->series().size())));

    const QString file = m_dir.filePath(QStringLiteral("idle-%1.csv").arg(QTest::currentDataTag()));
    // The data log follows the rules of the rows above: the run from the recorder, else the newest
    // idle states the page kept.
    QVERIFY(machine.run->writeDataFile(file));
    QList<QByteArray> lines = readFile(file).split('\n');
    lines.removeFirst(); // the header
    lines.removeLast();  // the empty piece after the last line end
    QList<int> runTimes;
    // The second column, run time, tells which state each line is.
    for (const QByteArray &line : qAsConst(lines))
        runTimes.append(int(line.split(',').at(1).toDouble()));
    QList<int> expected;
    // The run's states, 0 to savedRun less one.
    for (int i = 0; i < savedRun; ++i)
        expected.append(i);
    // Then the newest savedIdle states, up to the last one fed.
    for (int i = total - savedIdle; i < total && savedIdle > 0; ++i)
        expected.append(i);
    QCOMPARE(runTimes, expected);
}

// Runs the tests without a window, on a core application.
QTEST_GUILESS_MAIN(MachineRunTest)

#include "MachineRunTest.moc"
