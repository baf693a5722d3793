// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The recorder fed as a machine's run model feeds it: scripted state sequences
// become the runs they should, a run goes on across a restart of the program,
// and no state is lost when the file cannot be opened, is damaged, is held by
// another program, sits on a full disk or the program is killed.

#include "RecordFixture.h"

#include "library/ProgramExporter.h"
#include "record/RunPreview.h"
#include "record/RunRecorder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kSerial = QStringLiteral("SIM-0001");

// The runs in the file in the order they began, as "outcome:states".
QStringList runsIn(const QString &path)
{
    SideConnection side(path);
    QStringList runs;
    for (const QVariant &id : side.column(QStringLiteral("SELECT id FROM runs ORDER BY id"))) {
        const QString outcome =
            side.value(QStringLiteral("SELECT outcome FROM runs WHERE id = %1").arg(id.toLongLong())).toString();
        const int states =
            side.value(QStringLiteral("SELECT count(*) FROM states WHERE run_id = %1").arg(id.toLongLong())).toInt();
        runs << QStringLiteral("%1:%2").arg(outcome).arg(states);
    }
    return runs;
}

// Plays a script on a recorder, word by word: a status letter and a run time is
// a state a second after the last (R running, U start-up, P paused, S stopped,
// F finished, X reset); "+N" lets N more seconds pass; "upload" uploads the
// protocol again; "check" runs the check for runs given up.
void play(RunRecorder &recorder, ManualClock &clock, const QString &script)
{
    static const QHash<QChar, Status> statuses = {
        {QLatin1Char('R'), RUNNING}, {QLatin1Char('U'), START_UP}, {QLatin1Char('P'), PAUSED},
        {QLatin1Char('S'), STOPPED}, {QLatin1Char('F'), FINISHED}, {QLatin1Char('X'), RESET},
    };
    for (const QString &word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1Char('+'))) {
            clock.advance(word.mid(1).toLongLong());
        } else if (word == QLatin1String("upload")) {
            recorder.programUploaded(kSerial, namedProgram(QStringLiteral("Standard PCR")));
        } else if (word == QLatin1String("check")) {
            recorder.closeAbandonedRuns();
        } else {
            clock.advance(1);
            recorder.recordState(kSerial, machineState(statuses.value(word.at(0)), word.midRef(1).toUInt()));
        }
    }
}

} // namespace

class RunRecorderTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void scriptedRuns_data();
    void scriptedRuns();
    void runDetailsAreKept();
    void aRunGoesOnAcrossARestart();
    void aRunIsNotContinuedByAnotherProtocol();
    void killedProgramLosesAtMostTheStateBeingWritten();

    void unopenableFileLeavesMonitoringAndTriesAgainAtTheNextRun();
    void damagedFileIsKeptAsideAndANewOneStarted();
    void fileHeldByAnotherProgramAtStart();
    void failedWritesWaitInMemoryAndNoneIsDropped();
    void lockAtStartIsWaitedOutFromTheRunsFirstState();
    void fullDiskIsToldInPlainWordsOncePerEpisode();
    void whatWaitsAtTheEndGoesAsideAndTheNextStartMergesIt();
    void statesBeyondTheBoundGoAsideElsewhereWhenTheDiskIsFull();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("Cyclora/Run History.sqlite")); }
    QString folder() const { return QFileInfo(path()).absolutePath(); }
    QString cacheFolder() const { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); }
    QStringList sideFilesIn(const QString &where) const
    {
        return QDir(where).entryList({QStringLiteral("Run History.sqlite.unsaved-*")}, QDir::Files);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    ManualClock m_clock;
};

void RunRecorderTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = ManualClock();
    // Side files that find no room beside the history go to the user's cache.
    qputenv("XDG_CACHE_HOME", m_dir->filePath(QStringLiteral("cache")).toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
}

void RunRecorderTest::scriptedRuns_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("runs");

    QTest::addRow("complete, the finished states after the end belong to no run")
        << "upload U0 U1 R2 R3 F4 F4 F4" << QStringList{"complete:5"};
    QTest::addRow("stopped") << "R0 R1 R2 S2 S2" << QStringList{"stopped:4"};
    QTest::addRow("reset to the start, then a new run")
        << "R0 R1 R2 X0 X0 R0 R1" << QStringList{"reset:3", "running:2"};
    QTest::addRow("reset keeping the run time") << "R0 R1 R2 X2 X0" << QStringList{"reset:4"};
    QTest::addRow("replaced by an upload; a state of the old run still on its way is passed over")
        << "R0 R1 R2 upload R3 U0 U1 R2" << QStringList{"replaced:3", "running:3"};
    QTest::addRow("interrupted: seen next in another run")
        << "R0 R1 R2 R3 R0 R1" << QStringList{"interrupted:4", "running:2"};
    QTest::addRow("interrupted: not seen for a day") << "R0 R1 R2 +86401 check" << QStringList{"interrupted:3"};
    QTest::addRow("still running before a day has passed") << "R0 R1 R2 +86000 check" << QStringList{"running:3"};
    QTest::addRow("stopped, then played again from the start")
        << "R0 R1 S1 S1 R0 R1 F2" << QStringList{"stopped:3", "complete:3"};
    QTest::addRow("a pause goes on in the same run") << "R0 P1 P1 P1 R2 F3" << QStringList{"complete:6"};
    QTest::addRow("an idle machine makes no run") << "S0 S0 F0 X0 S0" << QStringList{};
    QTest::addRow("unplugged for five minutes while running on") << "R0 R1 +300 R301 F302" << QStringList{"complete:4"};
    QTest::addRow("unplugged, and the run time ran ahead of the wall clock")
        << "R0 R1 +40 R500 F501" << QStringList{"complete:4"};
    QTest::addRow("the computer's clock set back an hour in the middle of a run")
        << "R0 R1 +-3600 R2 R3 F4" << QStringList{"complete:5"};
}

void RunRecorderTest::scriptedRuns()
{
    QFETCH(QString, script);
    QFETCH(QStringList, runs);
    {
        RunRecorder recorder(path(), m_clock.function());
        recorder.programReported(kSerial, namedProgram(QStringLiteral("Standard PCR")));
        play(recorder, m_clock, script);
        QVERIFY(recorder.problems().isEmpty());
    }
    QCOMPARE(runsIn(path()), runs);
}

void RunRecorderTest::runDetailsAreKept()
{
    const TavroProgram program = namedProgram(QStringLiteral("Colony PCR"), 25);
    {
        RunRecorder recorder(path(), m_clock.function());
        QSignalSpy changed(&recorder, &RunRecorder::runsChanged);
        QSignalSpy recorded(&recorder, &RunRecorder::stateRecorded);
        // The first state comes before the machine has told its name or protocol.
        const QDateTime started = m_clock.now;
        const RunRecorder::StateRecord first = recorder.recordState(kSerial, machineState(START_UP, 0, 25.5f));
        QVERIFY(first.beganRun && first.inRun);
        QVERIFY(first.runId > 0);
        recorder.setMachineName(kSerial, QStringLiteral("Bench A"));
        recorder.programReported(kSerial, program);
        m_clock.advance(1);
        recorder.recordState(kSerial, machineState(RUNNING, 1, 26.0f));
        m_clock.advance(1);
        const RunRecorder::StateRecord last = recorder.recordState(kSerial, machineState(FINISHED, 2, 27.0f));
        QCOMPARE(last.runId, first.runId);
        QCOMPARE(last.endedAs, std::optional<RunOutcome>(RunOutcome::Complete));
        QCOMPARE(recorded.count(), 3);
        QVERIFY(changed.count() >= 3); // began, details, ended

        RunDatabase database(path());
        QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
        const std::optional<RunSummary> run = database.run(first.runId);
        QVERIFY(run);
        QCOMPARE(run->machineSerial, kSerial);
        QCOMPARE(run->machineName, QStringLiteral("Bench A"));
        QCOMPARE(run->protocolName, QStringLiteral("Colony PCR"));
        QCOMPARE(run->startedAt, started);
        QCOMPARE(run->endedAt, m_clock.now);
        QCOMPARE(run->lastRunTime, 2u);
        QCOMPARE(run->stateCount, qint64(3));
        QCOMPARE(run->preview.size(), RunPreview::kPoints);
        QCOMPARE(run->preview.first(), 25.5f);
        QCOMPARE(run->preview.last(), 27.0f);
        QCOMPARE(database.protocolText(first.runId), ProgramExporter::programText(program));

        // What Save Data writes from: every state, the first one too.
        const QVector<RecordedState> states = recorder.machineRunStates(kSerial);
        QCOMPARE(states.size(), 3);
        QCOMPARE(states.first().clockTime, started);
        QCOMPARE(states.first().blockTemp, 25.5);
        QCOMPARE(states.last().status, FINISHED);
    }
    // The file is readable by anyone's sqlite3, and in write-ahead-log mode.
    SideConnection side(path());
    QCOMPARE(side.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(side.value(QStringLiteral("SELECT status FROM states ORDER BY rowid LIMIT 1")).toString(),
             QStringLiteral("START_UP"));
    QCOMPARE(side.value(QStringLiteral("SELECT started_at FROM runs")).toString(),
             QStringLiteral("2024-05-06T09:30:00.250Z"));
}

void RunRecorderTest::aRunGoesOnAcrossARestart()
{
    const TavroProgram program = namedProgram(QStringLiteral("Standard PCR"));
    qint64 runId = 0;
    QVector<RecordedState> before;
    {
        RunRecorder recorder(path(), m_clock.function());
        recorder.programReported(kSerial, program);
        for (quint32 second = 0; second < 10; ++second) {
            runId =
                recorder.recordState(kSerial, machineState(RUNNING, second, 30.0f + static_cast<float>(second))).runId;
            m_clock.advance(1);
        }
        before = recorder.machineRunStates(kSerial);
    }
    QCOMPARE(before.size(), 10);

    // Two minutes later the program is back; the machine ran on meanwhile, and
    // its first state comes before it has told its protocol again.
    m_clock.advance(120);
    RunRecorder recorder(path(), m_clock.function());
    const RunRecorder::StateRecord resumed = recorder.recordState(kSerial, machineState(RUNNING, 129, 80.0f));
    QCOMPARE(resumed.runId, runId);
    QVERIFY(!resumed.beganRun);
    QCOMPARE(resumed.earlierStates, before);
    recorder.programReported(kSerial, program);
    for (quint32 second = 130; second < 135; ++second) {
        m_clock.advance(1);
        const RunRecorder::StateRecord next = recorder.recordState(kSerial, machineState(RUNNING, second));
        QCOMPARE(next.runId, runId);
        QVERIFY(next.earlierStates.isEmpty());
    }
    m_clock.advance(1);
    recorder.recordState(kSerial, machineState(FINISHED, 135));

    QCOMPARE(runsIn(path()), QStringList{QStringLiteral("complete:17")});
    const QVector<RecordedState> whole = recorder.machineRunStates(kSerial);
    QCOMPARE(whole.size(), 17);
    for (int i = 1; i < whole.size(); ++i) {
        QVERIFY(whole.at(i).runTime >= whole.at(i - 1).runTime);
        QVERIFY(whole.at(i).clockTime > whole.at(i - 1).clockTime);
    }
}

void RunRecorderTest::aRunIsNotContinuedByAnotherProtocol()
{
    {
        RunRecorder recorder(path(), m_clock.function());
        recorder.programReported(kSerial, namedProgram(QStringLiteral("Standard PCR")));
        play(recorder, m_clock, QStringLiteral("R0 R1 R2"));
    }
    m_clock.advance(60);
    RunRecorder recorder(path(), m_clock.function());
    // While the program was closed, someone gave the machine another protocol.
    recorder.programReported(kSerial, namedProgram(QStringLiteral("Colony PCR")));
    const RunRecorder::StateRecord state = recorder.recordState(kSerial, machineState(RUNNING, 40));
    QVERIFY(state.beganRun);
    QVERIFY(state.earlierStates.isEmpty());
    QCOMPARE(runsIn(path()), (QStringList{QStringLiteral("interrupted:3"), QStringLiteral("running:1")}));
}

void RunRecorderTest::killedProgramLosesAtMostTheStateBeingWritten()
{
    int reports[2];
    QVERIFY(pipe(reports) == 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The program, recording a run until it is killed; it says each state recorded.
        close(reports[0]);
        ManualClock clock;
        RunRecorder recorder(path(), clock.function());
        for (quint32 second = 0;; ++second) {
            clock.advance(1);
            recorder.recordState(kSerial, machineState(RUNNING, second));
            const char done = 1;
            if (write(reports[1], &done, 1) != 1)
                _exit(1);
        }
    }
    close(reports[1]);
    int told = 0;
    char done;
    while (told < 200 && read(reports[0], &done, 1) == 1)
        ++told;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(reports[0]);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(told, 200);

    SideConnection side(path());
    const int kept = side.value(QStringLiteral("SELECT count(*) FROM states")).toInt();
    QVERIFY2(kept >= told, qPrintable(QStringLiteral("%1 states kept of %2 recorded").arg(kept).arg(told)));
    QCOMPARE(side.value(QStringLiteral("SELECT state_count FROM runs")).toInt(), kept);
    QCOMPARE(side.value(QStringLiteral("SELECT outcome FROM runs")).toString(), QStringLiteral("running"));
}

void RunRecorderTest::unopenableFileLeavesMonitoringAndTriesAgainAtTheNextRun()
{
    // A home where the folder cannot be made: a file stands where it would go.
    // (Tests run as root, for whom no permission bit would stop the write.)
    const QString blocker = m_dir->filePath(QStringLiteral("home"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString unreachable = blocker + QStringLiteral("/Cyclora/Run History.sqlite");
    QVERIFY(!QDir().mkpath(QFileInfo(unreachable).absolutePath()));

    RunRecorder recorder(unreachable, m_clock.function());
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.problems().size(), 1);
    QVERIFY2(recorder.problems().first().contains(QStringLiteral("kept in memory")) &&
                 recorder.problems().first().contains(QStringLiteral("cannot be created")),
             qPrintable(recorder.problems().first()));
    QSignalSpy told(&recorder, &RunRecorder::problem);

    // Runs go on being followed, their states kept, and the user is not told again.
    RunRecorder::StateRecord state = recorder.recordState(kSerial, machineState(RUNNING, 0));
    QVERIFY(state.inRun && state.beganRun);
    QCOMPARE(state.runId, qint64(0));
    play(recorder, m_clock, QStringLiteral("R1 F2 R0"));
    QCOMPARE(told.count(), 0);
    QCOMPARE(recorder.machineRunStates(kSerial).size(), 1);
    QCOMPARE(recorder.unwrittenStateCount(), 4);

    // The way is free again: at the next try both runs are written, whole.
    QVERIFY(QFile::remove(blocker));
    m_clock.advance(RunRecorder::kRetrySeconds);
    play(recorder, m_clock, QStringLiteral("R1 F2"));
    QVERIFY(recorder.isRecording());
    QCOMPARE(told.count(), 0);
    QCOMPARE(runsIn(unreachable), (QStringList{QStringLiteral("complete:3"), QStringLiteral("complete:3")}));
}

void RunRecorderTest::damagedFileIsKeptAsideAndANewOneStarted()
{
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919) % 251);
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }

    RunRecorder recorder(path(), m_clock.function());
    const QString aside =
        path() + QStringLiteral(".unreadable-") + m_clock.now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QCOMPARE(recorder.problems().size(), 1);
    QVERIFY2(recorder.problems().first().contains(QDir::toNativeSeparators(aside)),
             qPrintable(recorder.problems().first()));
    QFile kept(aside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage);

    QVERIFY(recorder.isRecording());
    play(recorder, m_clock, QStringLiteral("R0 R1 S1"));
    QCOMPARE(runsIn(path()), QStringList{QStringLiteral("stopped:3")});
}

void RunRecorderTest::fileHeldByAnotherProgramAtStart()
{
    {
        RunDatabase created(path());
        QVERIFY(created.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    }
    SideConnection other(path());
    QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));

    RunRecorder recorder(path(), m_clock.function());
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.problems().size(), 1);
    QVERIFY2(recorder.problems().first().contains(QStringLiteral("another program is using it")),
             qPrintable(recorder.problems().first()));
    // Not damaged: left where it is.
    QCOMPARE(QDir(QFileInfo(path()).absolutePath()).entryList({QStringLiteral("*.unreadable-*")}).size(), 0);

    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    play(recorder, m_clock, QStringLiteral("R0 R1 F2"));
    QCOMPARE(runsIn(path()), QStringList{QStringLiteral("complete:3")});
}

void RunRecorderTest::failedWritesWaitInMemoryAndNoneIsDropped()
{
    RunRecorder recorder(path(), m_clock.function());
    QSignalSpy told(&recorder, &RunRecorder::problem);
    play(recorder, m_clock, QStringLiteral("R0 R1 R2"));
    QCOMPARE(recorder.unwrittenStateCount(), 0);

    // Another program takes the file in the middle of the run; the run ends, and
    // the next one begins, while it holds it.
    SideConnection other(path());
    QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    play(recorder, m_clock, QStringLiteral("R3 R4 R5 R6 F7 F7 R0 R1"));
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.unwrittenStateCount(), 7);
    QCOMPARE(told.count(), 1);
    QVERIFY2(told.first().first().toString().contains(QStringLiteral("kept in memory")),
             qPrintable(told.first().first().toString()));
    // Save Data still has the whole run.
    QCOMPARE(recorder.machineRunStates(kSerial).size(), 2);

    // Once the file is free and the retry is due, everything is written in order.
    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    m_clock.advance(RunRecorder::kRetrySeconds);
    play(recorder, m_clock, QStringLiteral("R2"));
    QVERIFY(recorder.isRecording());
    QCOMPARE(recorder.unwrittenStateCount(), 0);
    QCOMPARE(told.count(), 1);
    QCOMPARE(runsIn(path()), (QStringList{QStringLiteral("complete:8"), QStringLiteral("running:3")}));
    SideConnection side(path());
    QCOMPARE(side.column(QStringLiteral("SELECT run_time FROM states WHERE run_id = 1 ORDER BY rowid")),
             (QVariantList{0, 1, 2, 3, 4, 5, 6, 7}));
}

void RunRecorderTest::lockAtStartIsWaitedOutFromTheRunsFirstState()
{
    {
        RunDatabase created(path());
        QVERIFY(created.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    }
    SideConnection other(path());
    QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));

    // The program starts while another holds the file; a run goes on meanwhile.
    RunRecorder recorder(path(), m_clock.function());
    QVERIFY(!recorder.isRecording());
    play(recorder, m_clock, QStringLiteral("R0 R1 R2 R3 R4 R5 R6"));
    QCOMPARE(recorder.unwrittenStateCount(), 7);
    QCOMPARE(recorder.machineRunStates(kSerial).size(), 7);

    // Let go of, the file takes the whole run at the retry's timer, with no state from the machine.
    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    m_clock.advance(RunRecorder::kRetrySeconds);
    QVERIFY(recorder.writePending());
    QVERIFY(recorder.isRecording());
    QCOMPARE(recorder.unwrittenStateCount(), 0);
    play(recorder, m_clock, QStringLiteral("R7 F8"));
    QCOMPARE(runsIn(path()), QStringList{QStringLiteral("complete:9")});
    QCOMPARE(SideConnection(path()).column(QStringLiteral("SELECT run_time FROM states ORDER BY rowid")),
             (QVariantList{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(recorder.problems().size(), 1);
}

void RunRecorderTest::fullDiskIsToldInPlainWordsOncePerEpisode()
{
    FullDisk disk;
    RunRecorder recorder(path(), m_clock.function());
    QSignalSpy told(&recorder, &RunRecorder::problem);
    play(recorder, m_clock, QStringLiteral("R0 R1 R2"));
    QCOMPARE(recorder.unwrittenStateCount(), 0);

    // The disk fills up: once the file must grow, states wait, and the user is told once.
    disk.fill(folder());
    quint32 runTime = 3;
    const auto runOn = [&](int states) {
        for (int i = 0; i < states; ++i)
            play(recorder, m_clock, QStringLiteral("R%1").arg(runTime++));
    };
    runOn(400);
    QVERIFY(recorder.unwrittenStateCount() > 0);
    QCOMPARE(told.count(), 1);
    const QString text = told.first().first().toString();
    QVERIFY2(text.contains(QStringLiteral("The disk holding the run history is full")), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(path())), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("database or disk is full")), qPrintable(text));
    QCOMPARE(recorder.unwritten().reason, QStringLiteral("the disk holding it is full"));

    // Room again: everything is written, and nothing more is said.
    disk.free(folder());
    m_clock.advance(RunRecorder::kRetrySeconds);
    runOn(1);
    QVERIFY(recorder.isRecording());
    QCOMPARE(told.count(), 1);

    // Full again, after it had recovered: a new episode, told again.
    disk.fill(folder());
    runOn(400);
    QCOMPARE(told.count(), 2);
    disk.free(folder());
    m_clock.advance(RunRecorder::kRetrySeconds);
    runOn(1);
    QCOMPARE(runsIn(path()), QStringList{QStringLiteral("running:%1").arg(runTime)});
}

void RunRecorderTest::whatWaitsAtTheEndGoesAsideAndTheNextStartMergesIt()
{
    {
        RunDatabase created(path());
        QVERIFY(created.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    }
    auto other = std::make_unique<SideConnection>(path());
    QVERIFY(other->exec(QStringLiteral("BEGIN EXCLUSIVE")));
    {
        RunRecorder recorder(path(), m_clock.function());
        play(recorder, m_clock, QStringLiteral("R0 R1 R2 R3 R4 R5 R6 R7 R8 R9"));
        QCOMPARE(recorder.unwritten().waitingStates, qint64(10));
        // The program closes while the file is still held: nothing may be lost.
    }
    const QStringList sideFiles = sideFilesIn(folder());
    QCOMPARE(sideFiles.size(), 1);
    QVERIFY2(sideFiles.first().startsWith(QStringLiteral("Run History.sqlite.unsaved-") +
                                          m_clock.now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))),
             qPrintable(sideFiles.first()));
    other.reset();
    // The next start adds them before the run goes on, says so, and removes the side file.
    m_clock.advance(20);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("10 states of 1 runs .*added from")));
    RunRecorder again(path(), m_clock.function());
    QCOMPARE(again.notices().size(), 1);
    QVERIFY2(again.notices().first().contains(QStringLiteral("10 run states")), qPrintable(again.notices().first()));
    QVERIFY(sideFilesIn(folder()).isEmpty());
    play(again, m_clock, QStringLiteral("R30 R31"));
    QCOMPARE(runsIn(path()), QStringList{QStringLiteral("running:12")});
    QCOMPARE(again.machineRunStates(kSerial).size(), 12);
}

void RunRecorderTest::statesBeyondTheBoundGoAsideElsewhereWhenTheDiskIsFull()
{
    FullDisk disk;
    disk.fill(folder());
    const int bound = RunRecorder::kMaxWaitingStatesPerMachine;
    quint32 runTime = 0;
    {
        RunRecorder recorder(path(), m_clock.function());
        QSignalSpy told(&recorder, &RunRecorder::problem);
        for (int i = 0; i < bound + 10; ++i) {
            m_clock.advance(1);
            recorder.recordState(kSerial, machineState(RUNNING, runTime++));
            QVERIFY(recorder.unwrittenStateCount() <= bound);
        }
        // Beside the history is the same full disk: the states went to the cache.
        QVERIFY(sideFilesIn(folder()).isEmpty());
        QCOMPARE(sideFilesIn(cacheFolder()).size(), 1);
        QVERIFY(recorder.unwrittenStateCount() < 100);
        QCOMPARE(recorder.unwritten().waitingStates + recorder.unwritten().asideStates, qint64(runTime));
        QVERIFY(std::any_of(told.cbegin(), told.cend(), [this](const QList<QVariant> &arguments) {
            return arguments.first().toString().contains(QDir::toNativeSeparators(cacheFolder()));
        }));
        // Save Data still has the whole run.
        QCOMPARE(recorder.machineRunStates(kSerial).size(), int(runTime));
        m_clock.advance(1);
        recorder.recordState(kSerial, machineState(RUNNING, runTime++));
    }
    // What waited at the end joined its run's earlier states.
    QCOMPARE(sideFilesIn(cacheFolder()).size(), 1);

    // The disk has room at the next start: the whole run is in the history, in order.
    disk.free(folder());
    m_clock.advance(5);
    RunRecorder again(path(), m_clock.function());
    QCOMPARE(again.notices().size(), 1);
    QVERIFY(sideFilesIn(cacheFolder()).isEmpty());
    QCOMPARE(runsIn(path()), QStringList{QStringLiteral("running:%1").arg(runTime)});
    const QVariantList runTimes =
        SideConnection(path()).column(QStringLiteral("SELECT run_time FROM states ORDER BY rowid"));
    QCOMPARE(runTimes.size(), int(runTime));
    for (int i = 0; i < runTimes.size(); ++i)
        QCOMPARE(runTimes.at(i).toUInt(), quint32(i));
}

QTEST_GUILESS_MAIN(RunRecorderTest)
#include "RunRecorderTest.moc"
